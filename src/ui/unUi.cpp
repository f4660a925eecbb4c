// Anchors the layer's library while its units move in.

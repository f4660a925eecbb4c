// Ending the life of an object that its owner holds, the one way every owner does it.
#pragma once
#include <functional>
#include <memory>

// The owner's reference is cleared first; then the object's own ending operation (Dispose,
// Release, ...) runs and the object is destroyed, also when that operation raises (the error
// then propagates). An empty reference does nothing.
template <class T, class Operation>
void EndOwned(std::unique_ptr<T>& owned, Operation operation) {
    std::unique_ptr<T> object = std::move(owned);
    if (object) std::invoke(operation, *object);
}

// Dispose, then destruction: log nodes and documents, XML documents, forms.
template <class T>
void DisposeOwned(std::unique_ptr<T>& owned) {
    EndOwned(owned, [](T& object) { object.Dispose(); });
}

// Release, then destruction: program objects.
template <class T>
void ReleaseOwned(std::unique_ptr<T>& owned) {
    EndOwned(owned, [](T& object) { object.Release(); });
}

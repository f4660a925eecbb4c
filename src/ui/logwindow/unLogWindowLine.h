// A line of the log window: on its way in (TLogWindowLine), as a node of the window's tree
// (TLogLine), and as the entry list has it (TLogEntry).
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/unGlobals.h"
#include "platform/clock.h"

// One line on its way into the window, its text already complete with the time in front.
struct TLogWindowLine {
    TLogTypeMessage Type = ltNone;
    int32_t ID = 0;
    int32_t ParentID = 0;
    // "nn:ss:zzz " and the line's body, as the window shows it.
    std::u16string Text;
    // Where the message begins in Text: after the time and, on a message line, after "[T] code: ".
    std::size_t MessageStart = 0;
    // The group of a message line; -1 on a line added as an entry, which has none.
    int Group = -1;
    // When the line was logged, for its text-file form.
    platform::LocalDateTime Time;

    // The line as the text log file would hold it (8-bit, without the line end): the form of the
    // clipboard and of the saved file alike.
    std::string FileLineText() const;
};

// A line in the window: a node of the tree, owned by its parent or, at the top level, by the store.
struct TLogLine : TLogWindowLine {
    TLogLine* Parent = nullptr;
    // Oldest first, so that a new child costs no move of the others; views show them reversed.
    std::vector<std::unique_ptr<TLogLine>> Children;
    // At the top level, the line's number in the order lines were added; under a parent, its
    // index in the parent's Children.
    uint64_t Seq = 0;
    // Lines below this one; they go when it goes.
    std::size_t Descendants = 0;
};

// One line of the window as its entry list has it: its ID (0 for plain messages, not unique)
// and its node.
struct TLogEntry {
    int32_t ID = 0;
    TLogLine* Node = nullptr;
};

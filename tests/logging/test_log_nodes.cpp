// Log nodes, their interface and the node-keeping document.
#include <gtest/gtest.h>

#include <stdexcept>

#include "log_fakes.h"
#include "log_lines.h"
#include "logging/unLogGlobals.h"
#include "test_support.h"

namespace {

using logtest::FakeDocument;
using logtest::Probe;
using testsupport::U8;

// Checks how a log node passes messages to its owner, how its interface converts between bit
// values and stored fields, and how documents number, stamp and find their nodes. A message given
// to a node is formatted there, wrapped as a child entry with the node's number, and sent to the
// owning document, whose answer comes back through the node. A fake owner records what it receives
// in a probe, which the tests read afterwards.
TEST(LogNode, MessageReachesOwnerAsChildEntry) {
    auto probe = std::make_shared<Probe>();
    FakeDocument owner(probe);
    TLogNode node(&owner, 0, "node", 42);
    owner.result = 3;
    // The node fills in its own format first, giving "run ms=32", and only then wraps the text for
    // the owner.
    EXPECT_EQ(node.AddToLogW(lgSetup, ltWarning, u"run ms=%d", LogArgs(32)), 3);
    ASSERT_EQ(probe->formats.size(), 1u);
    // The owner receives the template and its arguments apart. Putting 42 and "run ms=32" into it
    // gives the finished entry compared below.
    EXPECT_EQ(probe->formats[0], u"###<NewNode ParentNodeID=%d>%s</NewNode>");
    std::string text;
    ASSERT_TRUE(FormatLogText(U8(probe->formats[0]), probe->args[0], text));
    EXPECT_EQ(text, "###<NewNode ParentNodeID=42>run ms=32</NewNode>");
}

// The wide call hands the owner's number back, while the narrow one is true only above zero. An
// owner answering 0 therefore gives 0 and false, whereas the hub counts 0 as taken.
TEST(LogNode, ResultsOfTheTwoEntryPoints) {
    struct Case {
        const char* name;
        bool hasOwner;
        int32_t ownerResult;
        bool ownerThrows;
        std::u16string format;
        int32_t expectedW;
        bool expected;
    };
    // A missing owner, a raising owner and a format that does not fit its arguments all end as -1
    // and false, without an exception. In the last row "%s" has no argument, so the owner's 1 is
    // not returned.
    for (const Case& c : {Case{"no owner", false, 5, false, u"x", -1, false},
                          Case{"owner takes", true, 1, false, u"x", 1, true},
                          Case{"owner gives 0", true, 0, false, u"x", 0, false},
                          Case{"owner refuses", true, -1, false, u"x", -1, false},
                          Case{"owner raises", true, 1, true, u"x", -1, false},
                          Case{"format misfit", true, 1, false, u"%s", -1, false}}) {
        auto probe = std::make_shared<Probe>();
        FakeDocument owner(probe);
        owner.result = c.ownerResult;
        owner.throwOnLog = c.ownerThrows;
        TLogNode node(c.hasOwner ? &owner : nullptr, 0, "n", 1);
        EXPECT_EQ(node.AddToLogW(lgNone, ltNone, c.format, {}), c.expectedW) << c.name;
        EXPECT_EQ(node.AddToLog(lgNone, ltNone, U8(c.format), {}), c.expected) << c.name;
    }
}

TEST(LogNode, InterfaceReadsAndWritesBitValues) {
    auto probe = std::make_shared<Probe>();
    FakeDocument owner(probe);
    TLogNode node(&owner, 9, "текст", 4);
    ILogNode& i = node;
    // A value no getter should return, so one that fails to write its output is noticed.
    int32_t v = -7;
    ILogDocument* doc = nullptr;
    EXPECT_EQ(i.GetDocument(doc), LogStatusOk);
    // The cast matters: the interface part of the object may lie at another address than the
    // object itself.
    EXPECT_EQ(doc, static_cast<ILogDocument*>(&owner));
    std::u16string text;
    EXPECT_EQ(i.GetText(text), LogStatusOk);
    EXPECT_EQ(text, u"текст");
    i.GetParentID(v);
    EXPECT_EQ(v, 9);
    i.GetID(v);
    EXPECT_EQ(v, 4);
    i.GetState(v);
    EXPECT_EQ(v, 0);

    // Member pointers let one loop run group, type and state through the same set, read back and
    // compare steps.
    struct Case {
        int32_t (ILogNode::*set)(int32_t);
        int32_t (ILogNode::*get)(int32_t&);
        int32_t value;
        int32_t expectedBits;
        int expectedOrdinal;
    };
    // Values outside a table leave the field as it was (the previous row's value).
    const Case cases[] = {
        {&ILogNode::SetGroup, &ILogNode::GetGroup, 16, 16, lgKey},
        {&ILogNode::SetGroup, &ILogNode::GetGroup, 3, 16, lgKey},
        {&ILogNode::SetGroup, &ILogNode::GetGroup, 256, 256, lgUser},
        {&ILogNode::SetGroup, &ILogNode::GetGroup, 0, 0, lgNone},
        {&ILogNode::SetType, &ILogNode::GetType, 4, 4, ltInformation},
        {&ILogNode::SetType, &ILogNode::GetType, 3, 4, ltInformation},
        {&ILogNode::SetType, &ILogNode::GetType, 1, 1, ltError},
        {&ILogNode::SetState, &ILogNode::GetState, 1, 1, 3},
        {&ILogNode::SetState, &ILogNode::GetState, 8, 1, 3},
        {&ILogNode::SetState, &ILogNode::GetState, 32, 32, 2},
        {&ILogNode::SetState, &ILogNode::GetState, 0, 0, 0},
    };
    // The rows share one node and depend on their order: setting group 3 must leave the 16 from
    // the row before.
    for (const Case& c : cases) {
        // The setter reports success even for a value it ignores, so only reading back shows
        // whether it was stored.
        EXPECT_EQ((i.*c.set)(c.value), LogStatusOk);
        int32_t bits = -1;
        EXPECT_EQ((i.*c.get)(bits), LogStatusOk);
        EXPECT_EQ(bits, c.expectedBits) << "set " << c.value;
        // The field holds an ordinal, not the bit value, and the two need not rise together: state
        // 1 is stored as 3 and state 32 as 2.
        int ordinal = c.set == &ILogNode::SetGroup ? int(node.FGroup)
                      : c.set == &ILogNode::SetType ? int(node.FType)
                                                    : int(node.FState);
        EXPECT_EQ(ordinal, c.expectedOrdinal) << "set " << c.value;
    }

    i.SetID(11);
    i.SetParentID(12);
    i.SetText(u"new");
    EXPECT_EQ(node.FID, 11);
    EXPECT_EQ(node.FParentID, 12);
    EXPECT_EQ(node.FText, u"new");
}

// The plain document takes no messages and keeps no nodes, yet can be opened and closed. Its
// settings calls succeed only once a Config is attached.
TEST(LogDocument, DefaultsOfTheBase) {
    TLogDocument doc(lUnknown, u"имя", nullptr);
    EXPECT_EQ(doc.LogType(), lUnknown);
    EXPECT_EQ(doc.FText, u"имя");
    EXPECT_EQ(doc.FID, 0);
    EXPECT_EQ(doc.FOwner, nullptr);
    EXPECT_FALSE(doc.AddToLog(lgNone, ltNone, "x", {}));
    EXPECT_EQ(doc.AddToLogW(lgNone, ltNone, u"x", {}), -1);
    EXPECT_FALSE(doc.LoadSettings());
    EXPECT_FALSE(doc.SaveSettings());
    TConfigLogDocument config;
    doc.Config = &config;
    EXPECT_TRUE(doc.LoadSettings());
    EXPECT_TRUE(doc.SaveSettings());
    EXPECT_TRUE(doc.Open());
    EXPECT_TRUE(doc.Close());
    EXPECT_EQ(doc.NewNode(ltError, u"t", 0, 0), nullptr);
    EXPECT_EQ(doc.FindNode(0), nullptr);

    EXPECT_FALSE(doc.OnCommand());
    doc.SetOnCommand([](const std::u16string& m) { return ToWordBool(m == u"go"); });
    ASSERT_TRUE(doc.OnCommand());
    EXPECT_EQ(doc.OnCommand()(u"go"), WordTrue);

    // The event's result comes back; what it raises reaches the caller.
    doc.OnAddToLog = [](TLogGroupMessage, TLogTypeMessage, const std::string& f, const TArgs&) { return f == "yes"; };
    EXPECT_TRUE(doc.AddToLog(lgNone, ltNone, "yes", {}));
    EXPECT_FALSE(doc.AddToLog(lgNone, ltNone, "no", {}));
    doc.OnAddToLog = [](TLogGroupMessage, TLogTypeMessage, const std::string&, const TArgs&) -> bool {
        throw std::runtime_error("event");
    };
    // Unlike a node, which turns an owner's exception into -1, the document lets its event's
    // exception through.
    EXPECT_THROW(doc.AddToLog(lgNone, ltNone, "x", {}), std::runtime_error);
}

// A drawn number is the count of nodes plus one. After one drawn node and one with the explicit
// number 7, the next gets 2 + 1 = 3, not 8.
TEST(LogDocumentA, NumbersNodesAndFindsTheEarliest) {
    TLogDocumentA doc(lUnknown, u"", nullptr);
    // Asking does not use the number up: the first node made below still gets 1.
    EXPECT_EQ(doc.NextNodeID(), 1);
    TLogNode* first = doc.NewNode(ltError, u"a", 0, 0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->FID, 1);
    TLogNode* seven = doc.NewNode(ltWarning, u"b", 1, 7);
    EXPECT_EQ(seven->FID, 7);
    EXPECT_EQ(seven->FParentID, 1);
    TLogNode* third = doc.NewNode(ltNone, u"c", 0, 0);
    EXPECT_EQ(third->FID, 3);  // counts the node with the explicit number too
    // Duplicate numbers are accepted; a search then returns the node that was added first.
    TLogNode* shared = doc.NewNode(ltNone, u"d", 0, 7);

    EXPECT_EQ(doc.FindNode(7), seven);
    EXPECT_NE(doc.FindNode(7), shared);
    EXPECT_EQ(doc.FindNode(1), first);
    EXPECT_EQ(doc.FindNode(99), nullptr);
    EXPECT_EQ(doc.NodeCount(), 4u);

    // The node belongs to the document, carries a stamp and none of the caller's type.
    EXPECT_EQ(first->FOwner, &doc);
    std::string text = U8(first->FText);
    // The stored text is the stamp, a space and the caller's text.
    EXPECT_TRUE(logtest::MatchesLayout(text, std::string(logtest::kNodeStamp) + " a")) << text;
    int32_t bits = -1;
    // The node was made with ltError, yet its type reads as 0, as does its group.
    first->GetType(bits);
    EXPECT_EQ(bits, 0);
    first->GetGroup(bits);
    EXPECT_EQ(bits, 0);
}

TEST(LogDocumentA, AddNodeAppends) {
    TLogDocumentA doc(lUnknown, u"", nullptr);
    // Ownership moves to the document, while number and text stay as they were: no stamp is added
    // to "x".
    EXPECT_TRUE(doc.AddNode(std::make_unique<TLogNode>(&doc, 0, "x", 5)));
    // One node gives 2, although that node's own number is 5.
    EXPECT_EQ(doc.NextNodeID(), 2);
    EXPECT_EQ(doc.FindNode(5)->FText, u"x");
}

}  // namespace

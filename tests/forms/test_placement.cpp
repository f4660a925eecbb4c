// Tests of form placement in configuration nodes and of TNordForm's log routing.
#include <gtest/gtest.h>

#include <QApplication>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "qt/forms/Nord_Form.h"
#include "logging/unLogDocuments.h"
#include "platform/codepage.h"
#include "xml/unXml.h"

namespace {

// The children of a node as "name=text", in order.
std::vector<std::string> Children(const TNordXmlNode1& node) {
    // Names and texts are converted to UTF-8 so that the expected lists can be plain narrow
    // literals, Cyrillic included.
    std::vector<std::string> out;
    for (int32_t i = 0; i < node.ChildCount(); ++i) {
        const TNordXmlNode1* child = node.Children().Item(i);
        out.push_back(platform::Utf16ToUtf8(child->Name()) + "=" + platform::Utf16ToUtf8(child->Text()));
    }
    return out;
}

// An existing child is reused, so setting the same name twice replaces its text and adds no
// duplicate.
void SetChild(TNordXmlNode1& node, const char16_t* name, const char16_t* text) {
    node.FindOrAddChild(name)->SetText(text);
}

// A node whose writer or reader reports failure for one child name.
class FailingNode : public TNordXmlNode1 {
public:
    explicit FailingNode(std::u16string failing) : failing_(std::move(failing)) {}
    // The failing name returns the error code before the base is called, so no child is added and
    // neither value nor ok is touched. Only integer access fails: SetChild goes through SetText
    // and can still store a text under that name.
    int32_t SetChildInteger(std::u16string_view name, int32_t value, WordBool& ok) override {
        return name == failing_ ? XML_E_UNEXPECTED : TNordXmlNode1::SetChildInteger(name, value, ok);
    }
    int32_t GetChildInteger(std::u16string_view name, int32_t& value, WordBool& ok) override {
        return name == failing_ ? XML_E_UNEXPECTED : TNordXmlNode1::GetChildInteger(name, value, ok);
    }

private:
    std::u16string failing_;
};

// Gives each test a form at 30, 40 of size 200 by 100 titled "Окно", and an empty node. The form's
// FPlacementNode is left unset, so tests of SavePlacement and LoadPlacement must set it first, or
// they get false.
class Placement : public ::testing::Test {
protected:
    void SetUp() override {
        // The code page is shared by the whole process, which is why TearDown resets it for the
        // tests that follow.
        platform::SetAnsiCodePage("UTF-8");
        form.move(30, 40);
        form.resize(200, 100);
        form.setWindowTitle(QStringLiteral("Окно"));
    }
    void TearDown() override { platform::ResetAnsiCodePage(); }

    TNordForm form;
    TNordXmlNode1 node;
};

// The expected list also fixes the order in which the values are written, which the test of
// failing steps relies on.
TEST_F(Placement, NormalFormSavesEverythingAndRestoresUnchanged) {
    ASSERT_TRUE(SaveFormPlacement(&node, &form));
    EXPECT_EQ(Children(node), (std::vector<std::string>{"Left=30", "Top=40", "Width=200", "Height=100",
                                                        "WindowState=0", "Caption=Окно"}));

    // A stored caption replaces the designed one; the rest comes back as it was.
    TNordForm other;
    // A caption that differs from the stored one shows that the restore replaced it and did not
    // merely leave it alone.
    other.setWindowTitle(QStringLiteral("designed"));
    other.FPlacementNode = &node;
    ASSERT_TRUE(other.LoadPlacement());
    EXPECT_EQ(other.pos(), QPoint(30, 40));
    EXPECT_EQ(other.size(), QSize(200, 100));
    EXPECT_EQ(FormWindowState(other), wsNormal);
    EXPECT_EQ(other.windowTitle(), QStringLiteral("Окно"));

    // Through the form's own operations: a save then a restore changes nothing.
    form.FPlacementNode = &node;
    ASSERT_TRUE(form.SavePlacement());
    ASSERT_TRUE(form.LoadPlacement());
    EXPECT_EQ(form.pos(), QPoint(30, 40));
    EXPECT_EQ(form.size(), QSize(200, 100));
    EXPECT_EQ(node.ChildCount(), 6) << "a second save replaces the children's texts";
}

// Saves a maximized form into two nodes: the empty one shows exactly what is written, and the one
// filled earlier shows that its four bounds are left as they were.
TEST_F(Placement, MaximizedFormSavesOnlyStateAndCaption) {
    // Normal bounds saved earlier stay.
    TNordXmlNode1 earlier;
    ASSERT_TRUE(SaveFormPlacement(&earlier, &form));
    form.setWindowState(Qt::WindowMaximized);
    form.setWindowTitle(QStringLiteral("Развёрнуто"));
    ASSERT_TRUE(SaveFormPlacement(&node, &form));
    ASSERT_TRUE(SaveFormPlacement(&earlier, &form));
    EXPECT_EQ(Children(node), (std::vector<std::string>{"WindowState=2", "Caption=Развёрнуто"}));
    EXPECT_EQ(Children(earlier), (std::vector<std::string>{"Left=30", "Top=40", "Width=200", "Height=100",
                                                           "WindowState=2", "Caption=Развёрнуто"}));

    // A restore places the form at those bounds, then maximizes it.
    TNordForm other;
    ASSERT_TRUE(LoadFormPlacement(&earlier, &other));
    EXPECT_EQ(FormWindowState(other), wsMaximized);
    // While the window is maximized its current size says nothing about the stored bounds, so the
    // check asks for the geometry it would return to.
    EXPECT_EQ(other.normalGeometry().size(), QSize(200, 100));
}

// Each target starts with the same bounds and caption as the fixture's form, so a value that is
// missing or unreadable shows up as the starting one.
TEST_F(Placement, RestoreAppliesOnlyWhatIsStoredAndReadsWell) {
    struct Case {
        const char* name;
        std::vector<std::pair<const char16_t*, const char16_t*>> children;
        QPoint pos;
        QSize size;
        TWindowState state;
        const char* caption;
    };
    // Integers are read strictly, but a $ prefix means hexadecimal. In the second case "12a" is
    // refused and Left stays 30, "7" moves Top, and "$40" gives a height of 64. One bad value does
    // not stop those after it or make the restore return false.
    const Case cases[] = {
        {"only Width", {{u"Width", u"321"}}, {30, 40}, {321, 100}, wsNormal, "Окно"},
        {"Left not an integer", {{u"Left", u"12a"}, {u"Top", u"7"}, {u"Height", u"$40"}, {u"Caption", u"Новое"}},
         {30, 7}, {200, 64}, wsNormal, "Новое"},
        // Nothing is clamped to the screen.
        {"far off screen", {{u"Left", u"-5000"}, {u"Top", u"90000"}}, {-5000, 90000}, {200, 100}, wsNormal, "Окно"},
        {"minimized", {{u"WindowState", u"1"}}, {30, 40}, {200, 100}, wsMinimized, "Окно"},
        {"maximized", {{u"WindowState", u"2"}}, {30, 40}, {200, 100}, wsMaximized, "Окно"},
        {"state 7 ignored", {{u"WindowState", u"7"}}, {30, 40}, {200, 100}, wsMaximized, "Окно"},
        {"state -1 ignored", {{u"WindowState", u"-1"}}, {30, 40}, {200, 100}, wsMaximized, "Окно"},
        {"empty caption", {{u"Caption", u""}}, {30, 40}, {200, 100}, wsNormal, ""},
        {"case-sensitive names", {{u"left", u"1"}, {u"WIDTH", u"2"}}, {30, 40}, {200, 100}, wsNormal, "Окно"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TNordForm target;
        target.move(30, 40);
        target.resize(200, 100);
        target.setWindowTitle(QStringLiteral("Окно"));
        // An ignored state leaves the one the form has.
        const bool ignored = std::string(c.name).find("ignored") != std::string::npos;
        // The form is maximized beforehand so that an ignored state can be told from one applied
        // as normal: 7 and -1 both have to leave wsMaximized in place.
        if (ignored)
            target.setWindowState(Qt::WindowMaximized);
        TNordXmlNode1 stored;
        for (const auto& [name, text] : c.children)
            SetChild(stored, name, text);
        ASSERT_TRUE(LoadFormPlacement(&stored, &target));
        EXPECT_EQ(target.pos(), c.pos);
        EXPECT_EQ(target.size(), c.size);
        EXPECT_EQ(FormWindowState(target), c.state);
        EXPECT_EQ(target.windowTitle(), QString::fromUtf8(c.caption));
    }
}

// A missing argument gives false and writes nothing. An error code from the node also gives false
// from the free functions, but comes out of the form's own methods as an exception.
TEST_F(Placement, MissingNodeOrFormAndFailingSteps) {
    EXPECT_FALSE(SaveFormPlacement(nullptr, &form));
    EXPECT_FALSE(SaveFormPlacement(&node, nullptr));
    EXPECT_FALSE(LoadFormPlacement(nullptr, &form));
    EXPECT_FALSE(LoadFormPlacement(&node, nullptr));
    // The fixture never sets FPlacementNode, so this is the case of a form without a node: false
    // and no exception.
    EXPECT_FALSE(form.SavePlacement());
    EXPECT_FALSE(form.LoadPlacement());
    EXPECT_EQ(node.ChildCount(), 0);

    // A failing write ends the save; what was written before it stays.
    FailingNode failing(u"Width");
    // Left and Top are written before Width, so they are the two that remain. Height, the state
    // and the caption are not reached.
    EXPECT_FALSE(SaveFormPlacement(&failing, &form));
    EXPECT_EQ(Children(failing), (std::vector<std::string>{"Left=30", "Top=40"}));
    // The form's own operations let the failure reach their caller.
    form.FPlacementNode = &failing;
    EXPECT_THROW(form.SavePlacement(), std::exception);

    // Top still holds 40 from the failed save, so the node now reads Left=1, Top=40, Width=2,
    // Height=3.
    SetChild(failing, u"Left", u"1");
    SetChild(failing, u"Width", u"2");
    SetChild(failing, u"Height", u"3");
    // Left is applied at once, which moves the form from 30 to 1. Reading Width then fails, so the
    // stored height of 3 is not applied and the size stays 200 by 100.
    EXPECT_FALSE(LoadFormPlacement(&failing, &form));
    EXPECT_EQ(form.pos(), QPoint(1, 40)) << "steps before the failure stay done";
    EXPECT_EQ(form.size(), QSize(200, 100));
    EXPECT_THROW(form.LoadPlacement(), std::exception);
}

// A hub document that records what it receives and answers as told.
class RecordingDocument : public TLogDocument {
public:
    RecordingDocument(int32_t answer, bool raises) : TLogDocument(lProgram, u"", nullptr), answer_(answer), raises_(raises) {}
    int32_t AddToLogW(TLogGroupMessage, TLogTypeMessage, const std::u16string& format, const TArgs&) override {
        // The format is recorded before the throw, so a document that raises still counts as
        // having been called.
        received.push_back(format);
        if (raises_)
            throw std::runtime_error("document broke");
        return answer_;
    }
    std::vector<std::u16string> received;

private:
    int32_t answer_;
    bool raises_;
};

// Runs the narrow and the wide log call through each mix of hub and event. The narrow call
// consults both, and an event that returns has the last word. The wide call uses the hub alone if
// there is one, and otherwise falls back to the event.
TEST(NordFormLog, RoutesToHubAndEvent) {
    struct Case {
        const char* name;
        bool hub;
        // What the document answers: 1 makes the narrow call true, while -1 means that nobody took
        // the message.
        int32_t hubAnswer;
        bool hubRaises;
        int event;  // 0 none, 1 true, 2 false, 3 raises
        bool expected8;
        int32_t expectedW;
    };
    // In "event wins over hub" the hub answers 1 but the event says false, so the narrow call is
    // false while the wide one, which skips the event, is still 1. In "event raising keeps hub"
    // the exception is swallowed and the hub's answer stands, giving true and 1.
    const Case cases[] = {
        {"neither", false, 0, false, 0, false, -1},
        {"event true", false, 0, false, 1, true, 1},
        {"event false", false, 0, false, 2, false, -1},
        {"event raises", false, 0, false, 3, false, -1},
        {"hub takes it", true, 1, false, 0, true, 1},
        {"hub takes none", true, -1, false, 0, false, -1},
        {"hub raises", true, 1, true, 0, false, -1},
        {"event wins over hub", true, 1, false, 2, false, 1},
        {"event raising keeps hub", true, 1, false, 3, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TNordForm form;
        TLogDocuments hub(nullptr, 0, u"", 123, "test");
        auto owned = std::make_unique<RecordingDocument>(c.hubAnswer, c.hubRaises);
        // The hub takes ownership on the next line, so this plain pointer is kept for the checks,
        // which run before the hub is disposed of.
        RecordingDocument* document = owned.get();
        hub.AddDocument(std::move(owned));
        // Without this link the hub exists but the form does not know it, so its document must
        // receive nothing.
        if (c.hub)
            form.FLogDocuments = &hub;
        std::vector<std::string> events;
        // The event is set only for a nonzero kind, so kind 0 tests a form with no handler at all.
        if (c.event)
            form.OnAddToLog = [&, kind = c.event](TLogGroupMessage, TLogTypeMessage, const std::string& format,
                                                   const TArgs&) -> bool {
                events.push_back(format);
                if (kind == 3)
                    throw std::runtime_error("event broke");
                return kind == 1;
            };

        EXPECT_EQ(form.AddToLog(lgGeneral, ltNone, "шаг %d", LogArgs(1)), c.expected8);
        EXPECT_EQ(form.AddToLogW(lgGeneral, ltNone, u"шаг %d", LogArgs(2)), c.expectedW);
        // With a hub the wide call goes to it alone; without one it reaches the event in 8 bits.
        EXPECT_EQ(document->received.size(), c.hub ? 2u : 0u);
        // With a hub only the narrow call reaches the event, which makes 1. Without a hub both
        // calls do, which makes 2.
        const std::size_t eventCalls = c.event ? (c.hub ? 1u : 2u) : 0u;
        ASSERT_EQ(events.size(), eventCalls);
        // The format arrives with its %d unexpanded, and the one from the wide call has been
        // converted to the same UTF-8 text.
        for (const std::string& format : events)
            EXPECT_EQ(format, "шаг %d");
        hub.Dispose();
    }
}

}  // namespace

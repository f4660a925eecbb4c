// Tests of form placement in configuration nodes and of TNordForm's log routing and its create,
// close and destroy steps, over in-memory windows.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "logging/unLogDocuments.h"
#include "platform/codepage.h"
#include "ui/forms/Nord_Form.h"
#include "ui/forms/unFormWindow.h"
#include "ui/forms/unMemoryWindow.h"
#include "xml/unXml.h"

namespace {

// The children of a node as "name=text", in order.
std::vector<std::string> Children(const TNordXmlNode1& node) {
    // Reads by index, so the result keeps document order and one vector comparison checks names,
    // texts and order together, as in "Left=30" before "Top=40".
    std::vector<std::string> out;
    for (int32_t i = 0; i < node.ChildCount(); ++i) {
        const TNordXmlNode1* child = node.Children().Item(i);
        out.push_back(platform::Utf16ToUtf8(child->Name()) + "=" + platform::Utf16ToUtf8(child->Text()));
    }
    return out;
}

// An existing child gets a new text and a missing one is added, so calling this twice with one
// name does not produce a duplicate.
void SetChild(TNordXmlNode1& node, const char16_t* name, const char16_t* text) {
    node.FindOrAddChild(name)->SetText(text);
}

// A node whose writer or reader reports failure for one child name.
class FailingNode : public TNordXmlNode1 {
public:
    explicit FailingNode(std::u16string failing) : failing_(std::move(failing)) {}
    // For the chosen name the base is not called: no child is written, and ok is left as the
    // caller set it. Other names behave as in an ordinary node, so a sequence of writes breaks at
    // a known place.
    int32_t SetChildInteger(std::u16string_view name, int32_t value, WordBool& ok) override {
        return name == failing_ ? XML_E_UNEXPECTED : TNordXmlNode1::SetChildInteger(name, value, ok);
    }
    // The same for reading: value stays untouched when the chosen name fails, even if a child of
    // that name is stored.
    int32_t GetChildInteger(std::u16string_view name, int32_t& value, WordBool& ok) override {
        return name == failing_ ? XML_E_UNEXPECTED : TNordXmlNode1::GetChildInteger(name, value, ok);
    }

private:
    std::u16string failing_;
};

// A form at 30,40, 200 x 100, captioned "Окно".
TFormLayout Designed() {
    TFormLayout layout;
    layout.Bounds = TBounds{30, 40, 200, 100};
    layout.Caption = u"Окно";
    return layout;
}

// Gives each test a new form with the designed bounds and an empty node. The form has no placement
// node until a test assigns one.
class Placement : public ::testing::Test {
protected:
    // The code page is shared by the whole process, so TearDown puts it back for the tests that
    // follow.
    void SetUp() override { platform::SetAnsiCodePage("UTF-8"); }
    void TearDown() override { platform::ResetAnsiCodePage(); }

    TNordForm form{Designed()};
    TNordXmlNode1 node;
};

// With no window factory installed, the form makes its own TMemoryWindow and fills it from the
// layout. The window starts hidden in the normal state.
TEST_F(Placement, FormsWithoutAToolkitGetAnInMemoryWindowFromTheirLayout) {
    TWindow& window = form.Window();
    EXPECT_NE(dynamic_cast<TMemoryWindow*>(&window), nullptr);
    EXPECT_EQ(window.Bounds(), (TBounds{30, 40, 200, 100}));
    EXPECT_EQ(window.Caption(), u"Окно");
    EXPECT_EQ(window.State(), wsNormal);
    EXPECT_FALSE(form.Visible()) << "the owner shows it";
    form.Show();
    EXPECT_TRUE(form.Visible());
}

// A normal window is stored as six children and restored in two ways: into a form with another
// caption, and back into the form it came from.
TEST_F(Placement, NormalFormSavesEverythingAndRestoresUnchanged) {
    ASSERT_TRUE(SaveFormPlacement(&node, &form.Window()));
    EXPECT_EQ(Children(node), (std::vector<std::string>{"Left=30", "Top=40", "Width=200", "Height=100",
                                                        "WindowState=0", "Caption=Окно"}));

    // A stored caption replaces the designed one; the rest comes back as it was.
    TFormLayout designed;
    designed.Caption = u"designed";
    TNordForm other(designed);
    // The form borrows the node; here it belongs to the fixture and is shared by both forms.
    other.FPlacementNode = &node;
    ASSERT_TRUE(other.LoadPlacement());
    EXPECT_EQ(other.Window().Bounds(), (TBounds{30, 40, 200, 100}));
    EXPECT_EQ(other.Window().State(), wsNormal);
    EXPECT_EQ(other.Window().Caption(), u"Окно");

    // Through the form's own operations: a save then a restore changes nothing.
    form.FPlacementNode = &node;
    ASSERT_TRUE(form.SavePlacement());
    ASSERT_TRUE(form.LoadPlacement());
    EXPECT_EQ(form.Window().Bounds(), (TBounds{30, 40, 200, 100}));
    EXPECT_EQ(node.ChildCount(), 6) << "a second save replaces the children's texts";
}

// While maximized, a window's current bounds are not the ones to return to, so the save leaves
// Left, Top, Width and Height out and touches only WindowState and Caption.
TEST_F(Placement, MaximizedFormSavesOnlyStateAndCaption) {
    // Normal bounds saved earlier stay.
    TNordXmlNode1 earlier;
    // This node is filled while the window is still normal, and the fixture's node stays empty
    // until it is maximized. Saving to both afterwards shows the two outcomes: no bounds at all,
    // or the old ones kept.
    ASSERT_TRUE(SaveFormPlacement(&earlier, &form.Window()));
    form.Window().SetState(wsMaximized);
    form.Window().SetCaption(u"Развёрнуто");
    ASSERT_TRUE(SaveFormPlacement(&node, &form.Window()));
    ASSERT_TRUE(SaveFormPlacement(&earlier, &form.Window()));
    EXPECT_EQ(Children(node), (std::vector<std::string>{"WindowState=2", "Caption=Развёрнуто"}));
    EXPECT_EQ(Children(earlier), (std::vector<std::string>{"Left=30", "Top=40", "Width=200", "Height=100",
                                                           "WindowState=2", "Caption=Развёрнуто"}));

    // A restore places the form at those bounds, then maximizes it.
    TNordForm other;
    // This form was made without the designed layout, so 30, 40, 200 x 100 comes from the stored
    // node.
    ASSERT_TRUE(LoadFormPlacement(&earlier, &other.Window()));
    EXPECT_EQ(other.Window().State(), wsMaximized);
    EXPECT_EQ(other.Window().Bounds(), (TBounds{30, 40, 200, 100}));
}

// Loads a few stored children into a form at 30, 40, 200 x 100 and expects the designed value
// wherever a child is missing or unusable. A value that cannot be used is skipped; it neither
// fails the load nor stops the later ones.
TEST_F(Placement, RestoreAppliesOnlyWhatIsStoredAndReadsWell) {
    struct Case {
        const char* name;
        std::vector<std::pair<const char16_t*, const char16_t*>> children;
        // These three are the whole expected result, including what the stored children leave
        // alone.
        TBounds bounds;
        TWindowState state;
        const char* caption;
    };
    // In the second case "12a" is no integer, so Left stays 30, yet the children after it still
    // count: Top becomes 7, and "$40" is read as hexadecimal, giving a height of 64. An empty
    // stored caption is a value and clears the title, unlike a missing one.
    const Case cases[] = {
        {"only Width", {{u"Width", u"321"}}, {30, 40, 321, 100}, wsNormal, "Окно"},
        {"Left not an integer", {{u"Left", u"12a"}, {u"Top", u"7"}, {u"Height", u"$40"}, {u"Caption", u"Новое"}},
         {30, 7, 200, 64}, wsNormal, "Новое"},
        // Nothing is clamped to the screen.
        {"far off screen", {{u"Left", u"-5000"}, {u"Top", u"90000"}}, {-5000, 90000, 200, 100}, wsNormal, "Окно"},
        {"minimized", {{u"WindowState", u"1"}}, {30, 40, 200, 100}, wsMinimized, "Окно"},
        {"maximized", {{u"WindowState", u"2"}}, {30, 40, 200, 100}, wsMaximized, "Окно"},
        {"state 7 ignored", {{u"WindowState", u"7"}}, {30, 40, 200, 100}, wsMaximized, "Окно"},
        {"state -1 ignored", {{u"WindowState", u"-1"}}, {30, 40, 200, 100}, wsMaximized, "Окно"},
        {"empty caption", {{u"Caption", u""}}, {30, 40, 200, 100}, wsNormal, ""},
        {"case-sensitive names", {{u"left", u"1"}, {u"WIDTH", u"2"}}, {30, 40, 200, 100}, wsNormal, "Окно"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new form for each case, so nothing restored by one case can pass for the result of the
        // next.
        TNordForm target(Designed());
        // An ignored state leaves the one the form has.
        if (std::string(c.name).find("ignored") != std::string::npos)
            target.Window().SetState(wsMaximized);
        TNordXmlNode1 stored;
        for (const auto& [name, text] : c.children)
            SetChild(stored, name, text);
        // The load succeeds even when some values were ignored. False is for a missing node or
        // window and for a read that reports an error.
        ASSERT_TRUE(LoadFormPlacement(&stored, &target.Window()));
        EXPECT_EQ(target.Window().Bounds(), c.bounds);
        EXPECT_EQ(target.Window().State(), c.state);
        EXPECT_EQ(target.Window().Caption(), platform::Utf8ToUtf16(c.caption));
    }
}

// Separates two kinds of trouble. A missing node or window gives a plain false. A failing node
// call gives false from the free functions but an exception from the form's own SavePlacement and
// LoadPlacement.
TEST_F(Placement, MissingNodeOrFormAndFailingSteps) {
    EXPECT_FALSE(SaveFormPlacement(nullptr, &form.Window()));
    EXPECT_FALSE(SaveFormPlacement(&node, nullptr));
    EXPECT_FALSE(LoadFormPlacement(nullptr, &form.Window()));
    EXPECT_FALSE(LoadFormPlacement(&node, nullptr));
    // FPlacementNode is not set yet, and that counts as nothing to do, not as an error, so both
    // calls return false without throwing.
    EXPECT_FALSE(form.SavePlacement());
    EXPECT_FALSE(form.LoadPlacement());
    // The refused calls above must not have written anything before they gave up.
    EXPECT_EQ(node.ChildCount(), 0);

    // A failing write ends the save; what was written before it stays.
    FailingNode failing(u"Width");
    // Left and Top are written, then Width reports XML_E_UNEXPECTED and the save stops, so Height,
    // WindowState and Caption are never tried.
    EXPECT_FALSE(SaveFormPlacement(&failing, &form.Window()));
    EXPECT_EQ(Children(failing), (std::vector<std::string>{"Left=30", "Top=40"}));
    // The form's own operations let the failure reach their caller.
    form.FPlacementNode = &failing;
    EXPECT_THROW(form.SavePlacement(), std::exception);

    // SetChild goes through FindOrAddChild and SetText, not SetChildInteger, so it can store a
    // Width in spite of the failing writer.
    SetChild(failing, u"Left", u"1");
    SetChild(failing, u"Width", u"2");
    SetChild(failing, u"Height", u"3");
    // Left becomes 1 and Top is read as the 40 saved earlier; then Width fails. The stored height
    // of 3 is never reached, so the form keeps 200 x 100.
    EXPECT_FALSE(LoadFormPlacement(&failing, &form.Window()));
    EXPECT_EQ(form.Window().Bounds(), (TBounds{1, 40, 200, 100})) << "steps before the failure stay done";
    EXPECT_THROW(form.LoadPlacement(), std::exception);
}

// A hub document that records what it receives and answers as told.
class RecordingDocument : public TLogDocument {
public:
    RecordingDocument(int32_t answer, bool raises) : TLogDocument(lProgram, u"", nullptr), answer_(answer), raises_(raises) {}
    // The format is recorded before the throw, so a call that raises still counts as received.
    int32_t AddToLogW(TLogGroupMessage, TLogTypeMessage, const std::u16string& format, const TArgs&) override {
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

// Checks who receives a message and what the caller is told. AddToLog asks the event first and
// turns to the hub when there is no handler or the handler raises. AddToLogW asks the hub first
// and uses the event only when the form has no hub. An error from either stays inside the form.
TEST(NordFormLog, RoutesToHubAndEvent) {
    platform::SetAnsiCodePage("UTF-8");
    struct Case {
        const char* name;
        bool hub;
        int32_t hubAnswer;
        bool hubRaises;
        int event;  // 0 none, 1 true, 2 false, 3 raises
        // What AddToLog returns; expectedW is the answer of AddToLogW, where -1 means that nobody
        // took the message.
        bool expected8;
        int32_t expectedW;
    };
    // In "event wins over hub" the handler answers false, so AddToLog returns false although the
    // hub would take the message, while AddToLogW goes to the hub and returns 1. In "event raising
    // keeps hub" the handler throws, so AddToLog falls back to the hub and returns true.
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
        // Ownership moves to the hub on the next line, so this pointer is kept for the checks. It
        // is good only as long as the hub holds the document, hence Dispose at the very end of the
        // loop.
        RecordingDocument* document = owned.get();
        // Added even when the form gets no hub, so that a count of zero shows the form did not
        // reach it.
        hub.AddDocument(std::move(owned));
        if (c.hub)
            form.FLogDocuments = &hub;
        std::vector<std::string> events;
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
        // With a handler and no hub both calls arrive, giving 2; with a hub only the 8-bit call
        // does, giving 1; without a handler the count is 0.
        const std::size_t eventCalls = c.event ? (c.hub ? 1u : 2u) : 0u;
        ASSERT_EQ(events.size(), eventCalls);
        // The handler gets the unexpanded format, with the arguments apart. For the wide call the
        // text has been converted to the code page, UTF-8 here.
        for (const std::string& format : events)
            EXPECT_EQ(format, "шаг %d");
        hub.Dispose();
    }
    platform::ResetAnsiCodePage();
}

// A form with a creation and a destroy step of its own, which records the order of its steps.
class Stepping : public TNordForm {
public:
    // Created is called from this constructor's body because the object is a Stepping by then and
    // the virtual call reaches the DoCreate below; from the base constructor it would not. The
    // handlers are set first so that the creation step can find OnCreate.
    explicit Stepping(std::vector<std::string>& steps, bool raise = false) : steps_(steps), raise_(raise) {
        OnCreate = [this] { steps_.push_back("OnCreate"); };
        OnDestroy = [this] { steps_.push_back("OnDestroy"); };
        Created();
    }
    // Destroying has to run here, while the DoDestroy override can still be reached; in the base
    // destructor the derived part is already gone. The step list is held by reference and must
    // outlive the form.
    ~Stepping() override {
        steps_.push_back("~Stepping");
        Destroying();
    }

protected:
    // Throws before calling the base, which is what runs OnCreate, so a failed creation leaves no
    // "OnCreate" in the list.
    void DoCreate() override {
        steps_.push_back("DoCreate");
        if (raise_)
            throw std::runtime_error("creation broke");
        TNordForm::DoCreate();
    }
    // Here the base comes first, so OnDestroy is recorded even when the step then throws.
    void DoDestroy() override {
        steps_.push_back("DoDestroy");
        TNordForm::DoDestroy();
        if (raise_)
            throw std::runtime_error("destroy broke");
    }

private:
    std::vector<std::string>& steps_;
    bool raise_;
};

// Compares the exact list of steps for three lives of a form. When the creation step fails, the
// form still exists, and its destroy step still runs later.
TEST(NordFormSteps, CreateAndDestroyRunOnceInOrderAndTheirErrorsStayInside) {
    struct Case {
        const char* name;
        bool dispose;
        bool raise;
        std::vector<std::string> steps;
    };
    const Case cases[] = {
        {"destruction alone", false, false, {"DoCreate", "OnCreate", "~Stepping", "DoDestroy", "OnDestroy"}},
        // The destroy step ran in Dispose: destruction does not run it again.
        {"Dispose, then destruction", true, false, {"DoCreate", "OnCreate", "DoDestroy", "OnDestroy", "~Stepping"}},
        {"steps that raise", false, true, {"DoCreate", "~Stepping", "DoDestroy", "OnDestroy"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> steps;
        // An error in DoCreate must be held back by Created; otherwise it would leave the
        // constructor and there would be no form to test.
        auto form = std::make_unique<Stepping>(steps, c.raise);
        form->Show();
        if (c.dispose) {
            form->Dispose();
            EXPECT_FALSE(form->Visible()) << "Dispose hides the form";
        }
        // Destructors are noexcept by default, so an error escaping from DoDestroy here would end
        // the process rather than fail one check.
        EXPECT_NO_THROW(form.reset());
        EXPECT_EQ(steps, c.steps);
    }
}

// Close hides the form with or without a handler, and calls OnClose once per closing of a shown
// form. The counter is 1 because the first Close came before the handler was set.
TEST(NordFormClose, AClosedWindowTellsTheFormOnce) {
    TNordForm form;
    int closes = 0;
    form.Show();
    form.Close();  // no handler: nothing to tell
    EXPECT_FALSE(form.Visible());

    form.OnClose = [&] { ++closes; };
    form.Show();
    form.Close();
    EXPECT_FALSE(form.Visible());
    EXPECT_EQ(closes, 1);

    // What the handler raises stays in the form, as an event handler's error would.
    form.OnClose = [] { throw std::runtime_error("close broke"); };
    EXPECT_NO_THROW(form.Close());
}

// The toolkit's factory gives each form its window; an empty answer or none falls back to memory.
TEST(FormWindowFactory, MadeFromTheLayoutForTheFormAndRemovable) {
    // A type of its own, so that a cast can tell a window made by the factory from the fallback,
    // which is a plain TMemoryWindow.
    struct Probe : TMemoryWindow {
        using TMemoryWindow::TMemoryWindow;
    };
    const TNordForm* askedFor = nullptr;
    std::u16string askedClass;
    // The factory is held globally and writes to locals of this test through references, so it has
    // to be removed before the test ends.
    SetFormWindowFactory([&](const TFormLayout& layout, TNordForm& form) -> std::unique_ptr<TWindow> {
        askedFor = &form;
        askedClass = layout.ClassName;
        if (layout.ClassName == u"none")
            return nullptr;
        return std::make_unique<Probe>(layout);
    });
    TFormLayout layout = Designed();
    layout.ClassName = u"TProbe";
    {
        TNordForm form(layout);
        EXPECT_EQ(askedFor, &form);
        EXPECT_EQ(askedClass, u"TProbe");
        EXPECT_NE(dynamic_cast<Probe*>(&form.Window()), nullptr);
        EXPECT_EQ(form.Window().Caption(), u"Окно");
    }
    layout.ClassName = u"none";
    {
        // The factory answers null for this class name. The form must still get a window, and the
        // two casts show that it is the fallback and not a Probe.
        TNordForm form(layout);
        EXPECT_NE(dynamic_cast<TMemoryWindow*>(&form.Window()), nullptr);
        EXPECT_EQ(dynamic_cast<Probe*>(&form.Window()), nullptr);
    }
    SetFormWindowFactory(nullptr);
    // Reset after the removal, so that a further call of the old factory would leave a trace in
    // it.
    askedFor = nullptr;
    TNordForm plain(layout);
    EXPECT_EQ(askedFor, nullptr);
    EXPECT_NE(dynamic_cast<TMemoryWindow*>(&plain.Window()), nullptr);
}

}  // namespace

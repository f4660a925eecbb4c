// Fake log documents and a guard for the process-wide settings the logging tests change.
#pragma once
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "logging/unLogDocuments.h"
#include "platform/paths.h"

namespace logtest {

// What a fake document saw; shared so it outlives the document.
struct Probe {
    std::vector<std::string> calls;
    std::vector<std::u16string> formats;
    std::vector<TArgs> args;
    int shows = 0;
    int disposes = 0;
    int destroyed = 0;
    int commandSets = 0;
};

// A window document stand-in: records what reaches it and answers with `result`.
class FakeDocument : public TLogDocumentA {
public:
    FakeDocument(std::shared_ptr<Probe> probe, TLogType kind = lWindow)
        : TLogDocumentA(kind, std::u16string(), nullptr), probe_(std::move(probe)) {}
    ~FakeDocument() override { probe_->destroyed++; }

    int32_t result = 2;
    bool throwOnDispose = false;
    bool throwOnLog = false;

    int32_t AddToLogW(TLogGroupMessage, TLogTypeMessage, const std::u16string& format, const TArgs& args) override {
        probe_->calls.push_back("AddToLogW");
        probe_->formats.push_back(format);
        probe_->args.push_back(args);
        if (throwOnLog) throw std::runtime_error("log");
        return result;
    }
    void Dispose() override {
        probe_->disposes++;
        if (throwOnDispose) throw std::runtime_error("dispose");
    }
    void Show() override { probe_->shows++; }
    void SetOnCommand(const TNordMessage& event) override {
        probe_->commandSets++;
        TLogDocumentA::SetOnCommand(event);
    }
    bool SaveSettings() override {
        probe_->calls.push_back("SaveSettings");
        return true;
    }
    TLogNode* NewNode(TLogTypeMessage type, const std::u16string& text, int32_t parentID, int32_t id) override {
        probe_->calls.push_back("NewNode " + std::to_string(parentID) + " " + std::to_string(id));
        probe_->formats.push_back(text);
        return TLogDocumentA::NewNode(type, text, parentID, id);
    }

private:
    std::shared_ptr<Probe> probe_;
};

// Installs a window factory making FakeDocuments for the scope; restores the executable path,
// the command line and the factory at its end.
class WindowFactoryScope {
public:
    explicit WindowFactoryScope(int32_t result = 2, bool throwOnDispose = false)
        : probe(std::make_shared<Probe>()) {
        auto p = probe;
        SetLogWindowFactory([p, result, throwOnDispose]() -> std::unique_ptr<TLogDocument> {
            auto doc = std::make_unique<FakeDocument>(p);
            doc->result = result;
            doc->throwOnDispose = throwOnDispose;
            return doc;
        });
    }
    ~WindowFactoryScope() {
        SetLogWindowFactory(nullptr);
        platform::SetExePathForTesting("");
    }
    std::shared_ptr<Probe> probe;
};

}  // namespace logtest

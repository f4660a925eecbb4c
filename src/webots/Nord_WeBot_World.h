// TWeBotWorld: the in-memory description of the simulated world, with its definitions and robots.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/unGlobals.h"
#include "framework/unProgram.h"

class TWeBotRobot;

// A named definition of the world.
class TWeBotDef {
public:
    explicit TWeBotDef(std::u16string name) : Name(std::move(name)) {}
    virtual ~TWeBotDef() = default;
    std::u16string Name;
};

class TWeBotDefPointLight : public TWeBotDef {
public:
    using TWeBotDef::TWeBotDef;
    std::array<double, 8> Values{};
};

class TWeBotShape : public TWeBotDef {
public:
    using TWeBotDef::TWeBotDef;
};

// Owns the definitions it holds.
class TWeBotDefList {
public:
    // Appends; returns the new index.
    int Add(std::unique_ptr<TWeBotDef> def);
    int Count() const { return static_cast<int>(FItems.size()); }
    TWeBotDef* Items(int index) const { return FItems.at(static_cast<size_t>(index)).get(); }

private:
    std::vector<std::unique_ptr<TWeBotDef>> FItems;
};

// Holds robots that belong to someone else.
class TWeBotRobotList {
public:
    // Appends; returns the new index.
    int Add(TWeBotRobot* robot);
    int Count() const { return static_cast<int>(FItems.size()); }
    TWeBotRobot* Items(int index) const { return FItems.at(static_cast<size_t>(index)); }

private:
    std::vector<TWeBotRobot*> FItems;
};

struct T_Info {
    std::u16string Title;
    std::u16string Author;
};

// Nothing reads the number or the flag; they keep the values the world was always given.
struct TWeBotWorldInfo {
    T_Info Info;
    int32_t Number = 0;
    WordBool Flag = WordFalse;
};

class TWeBotWorld : public TLoggerObject {
public:
    // Create: the default world (two point lights and a floor, no robot).
    TWeBotWorld();

    std::array<double, 3> Color{};
    std::unique_ptr<TWeBotDefList> Definitions;
    std::unique_ptr<TWeBotRobotList> Robots;
    std::array<double, 7> Viewpoint{};  // rotation axis x, y, z and angle, then position x, y, z
    TWeBotWorldInfo Info;

    // The run-time class name written into the log lines.
    virtual std::string_view ClassName() const { return "TWeBotWorld"; }

    // Announces the world in two log lines; true.
    bool Init();
    // Releases the robot list (not its robots), then the definitions; the owner destroys the
    // world after.
    void Release();
};

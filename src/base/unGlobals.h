// The log vocabulary: groups, types, document kinds, client roles, their name and code tables,
// the log call with its argument list, and the one message formatter.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

// 16-bit truth value: 0 false, all bits set true, any non-zero read as true.
using WordBool = int16_t;
constexpr WordBool WordTrue = -1;
constexpr WordBool WordFalse = 0;
inline WordBool ToWordBool(bool b) { return b ? WordTrue : WordFalse; }

enum TLogGroupMessage : uint8_t {
    lgNone, lgNetwork, lgSetup, lgGeneral, lgDataBase, lgKey, lgEquipment, lgAlgorithm, lgSystem, lgUser
};
enum TLogTypeMessage : uint8_t { ltNone, ltError, ltWarning, ltInformation };
enum TLogType : uint8_t { lDocuments, lFile, lWindow, lLogSystem, lProgram, lUnknown };
enum TClientType : uint8_t { cltUnknown, cltInfo, cltConfig, cltWork };

constexpr int LogGroupCount = 10;
constexpr int LogTypeCount = 4;

// A set of TLogType: bit n for the member of ordinal n.
using TLogTypeSet = uint8_t;
constexpr TLogTypeSet LogTypeBit(TLogType t) { return static_cast<TLogTypeSet>(1u << t); }
constexpr bool InLogTypeSet(TLogTypeSet set, TLogType t) { return (set & LogTypeBit(t)) != 0; }
// A set of TClientType: bit n for the member of ordinal n.
using TClientTypeSet = uint8_t;
constexpr TClientTypeSet ClientTypeBit(TClientType t) { return static_cast<TClientTypeSet>(1u << t); }

// Name and code tables. Texts are UTF-16; the 8-bit forms come from the code page where needed.
extern const char16_t* const LogGroupNames[LogGroupCount];
extern const char* const LogGroupNamesEn[LogGroupCount];
extern const char* const LogGroupCodes[LogGroupCount];
extern const int32_t LogGroupBits[LogGroupCount];
extern const char16_t* const LogTypeNames[LogTypeCount];
extern const char* const LogTypeNamesEn[LogTypeCount];
extern const char* const LogTypeCodes[LogTypeCount];
extern const int32_t LogTypeBits[LogTypeCount];
extern const char16_t* const ClientTypeNames[4];

// Shared constant tables kept with the vocabulary (no reader in the program).
extern const char* const BooleanNames[2];
extern const char16_t* const BooleanNamesRu[2];
extern const char16_t* const WheelPositionNames[4];
extern const char* const WheelPositionCodes[4];
extern const char16_t* const OSNames[9];
extern const char16_t* const MonthNamesRu[13];
extern const char* const MonthNamesEn[13];
extern const char16_t* const WeekDayNamesRu[8];
extern const char* const WeekDayNamesEn[8];
extern const char* const BooleanTexts[2];
extern const char* const FileMatchDescriptionsEn[4];
extern const char16_t* const FileMatchDescriptionsRu[4];

// One argument of a log call: a tagged value.
using TVarRec = std::variant<int32_t, int64_t, double, std::string, std::u16string, char, bool, const void*>;
enum TVarKind : uint8_t { vkInteger, vkInt64, vkDouble, vkString, vkWideString, vkChar, vkBoolean, vkPointer };
using TArgs = std::vector<TVarRec>;

namespace args_detail {
inline TVarRec Make(int v) { return int32_t(v); }
inline TVarRec Make(unsigned v) { return int64_t(v); }
inline TVarRec Make(long v) { return int64_t(v); }
inline TVarRec Make(long long v) { return int64_t(v); }
inline TVarRec Make(unsigned long v) { return int64_t(v); }
inline TVarRec Make(unsigned long long v) { return int64_t(v); }
inline TVarRec Make(short v) { return int32_t(v); }
inline TVarRec Make(unsigned short v) { return int32_t(v); }
inline TVarRec Make(double v) { return v; }
inline TVarRec Make(float v) { return double(v); }
inline TVarRec Make(char v) { return v; }
inline TVarRec Make(bool v) { return v; }
inline TVarRec Make(const char* v) { return std::string(v ? v : ""); }
inline TVarRec Make(std::string v) { return v; }
inline TVarRec Make(std::string_view v) { return std::string(v); }
inline TVarRec Make(const char16_t* v) { return std::u16string(v ? v : u""); }
inline TVarRec Make(std::u16string v) { return v; }
inline TVarRec Make(std::u16string_view v) { return std::u16string(v); }
inline TVarRec Make(const void* v) { return v; }
inline TVarRec Make(void* v) { return static_cast<const void*>(v); }
}  // namespace args_detail

// Builds an argument list at a call site: LogArgs(32), LogArgs("name", 7).
template <class... A>
TArgs LogArgs(A&&... a) {
    TArgs out;
    out.reserve(sizeof...(A));
    (out.push_back(args_detail::Make(std::forward<A>(a))), ...);
    return out;
}

// The log call (8-bit format) and its wide form; both are empty until assigned.
using TAddToLog = std::function<bool(TLogGroupMessage, TLogTypeMessage, const std::string&, const TArgs&)>;
using TAddToLogW = std::function<int32_t(TLogGroupMessage, TLogTypeMessage, const std::u16string&, const TArgs&)>;
// The command event.
using TNordMessage = std::function<WordBool(const std::u16string&)>;

// Type of a log document's Config property; it holds nothing.
class TConfigLogDocument {};

// The message formatter: % [index :] [-] [width] [. precision] type, types d u e f g n m p s x
// (either case), * for index, width or precision, and %%. Returns false (and leaves `out`
// unspecified) when a directive finds no argument or one of another kind, or is malformed.
// Leftover arguments are ignored. It never reads outside `format` or `args`.
bool FormatLogText(std::string_view format, const TArgs& args, std::string& out);

// Table lookups that tolerate values outside the tables (nullptr then).
inline const char* GroupCode(int group) { return group >= 0 && group < LogGroupCount ? LogGroupCodes[group] : nullptr; }
inline const char* TypeCode(int type) { return type >= 0 && type < LogTypeCount ? LogTypeCodes[type] : nullptr; }

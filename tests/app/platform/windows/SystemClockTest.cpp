// The Windows clock: the new moment computed on its own, and the date change
// on stand-ins of GetLocalTime and SetLocalTime, so that the machine's clock
// is never changed. The privilege step around the change is real: it only
// switches a right of this test process on and off.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "app/core/Diagnostics.h"
#include "app/platform/NativePlatform.h"
#include "app/platform/windows/WindowsSystemClock.h"

namespace tapirel::testing {
namespace {

// The answer to one change; Windows answers before SetDate returns.
DateChangeAnswer Change(SystemClock& clock, const CalendarDate& date) {
    // The answer is caught in a local optional, so an answer that comes after SetDate returns is
    // never seen here and counts as none.
    std::optional<DateChangeAnswer> answer;
    clock.SetDate(date, 0, [&answer](const DateChangeAnswer& given) {
        EXPECT_FALSE(answer) << "answered twice";
        answer = given;
    });
    EXPECT_TRUE(answer) << "no answer before SetDate returned";
    // After a recorded failure, a Failed refusal is returned so that the caller's own checks can
    // still run.
    return answer.value_or(DateChangeAnswer::Refused(DateChangeRefusal::Failed, "no answer"));
}

// wDayOfWeek is left at 0. SameTimeOnDate is expected to fill it in for the moved moment.
SYSTEMTIME At(int year, int month, int day, int hour, int minute, int second, int millisecond) {
    SYSTEMTIME time{};
    time.wYear = static_cast<WORD>(year);
    time.wMonth = static_cast<WORD>(month);
    time.wDay = static_cast<WORD>(day);
    time.wHour = static_cast<WORD>(hour);
    time.wMinute = static_cast<WORD>(minute);
    time.wSecond = static_cast<WORD>(second);
    time.wMilliseconds = static_cast<WORD>(millisecond);
    return time;
}

// Windows' own calendar: a SYSTEMTIME that survives the trip through a
// FILETIME names a real day, and comes back with its day of the week.
bool WindowsCalendarAgrees(const SYSTEMTIME& time) {
    FILETIME file{};
    SYSTEMTIME back{};
    // FileTimeToSystemTime computes the day of the week itself, so a wrong weekday in `time` fails
    // the comparison, as does any field Windows would normalise.
    if (!SystemTimeToFileTime(&time, &file) || !FileTimeToSystemTime(&file, &back)) return false;
    return back.wYear == time.wYear && back.wMonth == time.wMonth && back.wDay == time.wDay &&
           back.wDayOfWeek == time.wDayOfWeek && back.wHour == time.wHour && back.wMinute == time.wMinute &&
           back.wSecond == time.wSecond && back.wMilliseconds == time.wMilliseconds;
}

struct MoveCase {
    const char* name;
    SYSTEMTIME now;
    CalendarDate date;
    int dayOfWeek;  // 0 is Sunday
};
void PrintTo(const MoveCase& row, std::ostream* out) { *out << row.name; }

class SameTimeOnDateTest : public ::testing::TestWithParam<MoveCase> {};

TEST_P(SameTimeOnDateTest, KeepsTheTimeOfDayToTheMillisecond) {
    const MoveCase& row = GetParam();
    // Worked case: 14:15:00.250 on 2003-09-28 moved to 2004-01-05 must keep 14:15:00.250 and carry
    // day of week 1, a Monday.
    const SYSTEMTIME moved = SameTimeOnDate(row.now, row.date);
    EXPECT_EQ(moved.wYear, row.date.year);
    EXPECT_EQ(moved.wMonth, row.date.month);
    EXPECT_EQ(moved.wDay, row.date.day);
    EXPECT_EQ(moved.wDayOfWeek, row.dayOfWeek);
    EXPECT_EQ(moved.wHour, row.now.wHour);
    EXPECT_EQ(moved.wMinute, row.now.wMinute);
    EXPECT_EQ(moved.wSecond, row.now.wSecond);
    EXPECT_EQ(moved.wMilliseconds, row.now.wMilliseconds);
    EXPECT_TRUE(WindowsCalendarAgrees(moved));
}

INSTANTIATE_TEST_SUITE_P(
    Dates, SameTimeOnDateTest,
    ::testing::Values(MoveCase{"AfternoonToAMonday", At(2003, 9, 28, 14, 15, 0, 250), {2004, 1, 5}, 1},
                      MoveCase{"LeapDay", At(2003, 9, 28, 9, 5, 7, 0), {2004, 2, 29}, 0},
                      MoveCase{"LeapDayOfACenturyByFourHundred", At(2003, 9, 28, 9, 5, 7, 0), {2000, 2, 29}, 2},
                      MoveCase{"Midnight", At(2004, 1, 5, 0, 0, 0, 0), {2010, 12, 31}, 5},
                      MoveCase{"LastMillisecondOfTheDay", At(2004, 1, 5, 23, 59, 59, 999), {2004, 1, 6}, 2},
                      MoveCase{"FirstDayWindowsKnows", At(2004, 1, 5, 12, 0, 0, 0), {1601, 1, 1}, 1},
                      // The calendar repeats every 400 years: a Friday, as 31 December 2027.
                      MoveCase{"LastDayWindowsKnows", At(2004, 1, 5, 12, 0, 0, 0), {30827, 12, 31}, 5},
                      MoveCase{"SameDate", At(2004, 1, 5, 8, 30, 0, 0), {2004, 1, 5}, 1}),
    [](const ::testing::TestParamInfo<MoveCase>& row) { return std::string(row.param.name); });

struct BadDateCase {
    const char* name;
    CalendarDate date;
};
void PrintTo(const BadDateCase& row, std::ostream* out) { *out << row.name; }

class SameTimeOnBadDateTest : public ::testing::TestWithParam<BadDateCase> {};

TEST_P(SameTimeOnBadDateTest, IsRefusedAsOutOfRange) {
    try {
        // Any DateChangeError must carry OutOfRange. Returning normally is a failure, and another
        // exception type fails the test as uncaught.
        SameTimeOnDate(At(2004, 1, 5, 12, 0, 0, 0), GetParam().date);
        ADD_FAILURE() << "accepted";
    } catch (const DateChangeError& error) {
        EXPECT_EQ(error.reason(), DateChangeRefusal::OutOfRange);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Dates, SameTimeOnBadDateTest,
    ::testing::Values(BadDateCase{"TwentyNinthFebruaryOfACommonYear", {2003, 2, 29}},
                      BadDateCase{"TwentyNinthFebruaryOfACenturyYear", {1900, 2, 29}},
                      BadDateCase{"ThirtyFirstOfAThirtyDayMonth", {2004, 4, 31}},
                      BadDateCase{"ThirtySecondDay", {2004, 1, 32}}, BadDateCase{"DayZero", {2004, 1, 0}},
                      BadDateCase{"MonthZero", {2004, 0, 10}}, BadDateCase{"ThirteenthMonth", {2004, 13, 1}},
                      BadDateCase{"BeforeWindowsCalendar", {1600, 12, 31}},
                      BadDateCase{"AfterWindowsCalendar", {30828, 1, 1}}, BadDateCase{"NegativeYear", {-2004, 1, 5}}),
    [](const ::testing::TestParamInfo<BadDateCase>& row) { return std::string(row.param.name); });

// Whether this process may change the clock right now.
bool TimePrivilegeEnabled() {
    LUID wanted{};
    HANDLE token = nullptr;
    // Without the privilege's identifier or a readable token, the answer is false.
    if (!LookupPrivilegeValueW(nullptr, L"SeSystemtimePrivilege", &wanted) ||
        !OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
        return false;
    }
    DWORD size = 0;
    // This first call fails on purpose and only reports the buffer size needed for the privilege
    // list.
    GetTokenInformation(token, TokenPrivileges, nullptr, 0, &size);
    std::vector<unsigned char> buffer(size);
    bool enabled = false;
    if (GetTokenInformation(token, TokenPrivileges, buffer.data(), size, &size)) {
        const auto* privileges = reinterpret_cast<const TOKEN_PRIVILEGES*>(buffer.data());
        // Every entry is scanned. A privilege absent from the token leaves enabled false, just as
        // a present but disabled one does.
        for (DWORD i = 0; i < privileges->PrivilegeCount; ++i) {
            const auto& entry = privileges->Privileges[i];
            if (entry.Luid.LowPart == wanted.LowPart && entry.Luid.HighPart == wanted.HighPart) {
                enabled = (entry.Attributes & SE_PRIVILEGE_ENABLED) != 0;
            }
        }
    }
    CloseHandle(token);
    return enabled;
}

// Unlike WindowsCalendarAgrees, this compares two given moments, weekday included, with no trip
// through Windows.
bool SameMoment(const SYSTEMTIME& left, const SYSTEMTIME& right) {
    return left.wYear == right.wYear && left.wMonth == right.wMonth && left.wDay == right.wDay &&
           left.wDayOfWeek == right.wDayOfWeek && left.wHour == right.wHour && left.wMinute == right.wMinute &&
           left.wSecond == right.wSecond && left.wMilliseconds == right.wMilliseconds;
}

// Stand-ins for the two clock calls, recording what the clock asked for.
class ClockCallsFixture : public ::testing::Test {
protected:
    struct SetCall {
        SYSTEMTIME target;
        bool privilegeEnabled;
    };

    std::unique_ptr<SystemClock> MakeClock() {
        return CreateWindowsSystemClock({
            [this] {
                ++reads;
                return now;
            },
            [this](const SYSTEMTIME& target) -> DWORD {
                sets.push_back({target, TimePrivilegeEnabled()});
                return sets.size() == 2 ? secondSetResult : setResult;
            },
        });
    }

    SYSTEMTIME now = At(2003, 9, 28, 14, 15, 0, 250);
    DWORD setResult = ERROR_SUCCESS;
    DWORD secondSetResult = ERROR_SUCCESS;  // the second call's, once the first has answered setResult
    int reads = 0;
    std::vector<SetCall> sets;
};

TEST_F(ClockCallsFixture, NowIsTheLocalTimeToTheSecond) {
    // Now drops the milliseconds: the 250 ms in `now` does not appear.
    EXPECT_EQ(MakeClock()->Now(), (LocalDateTime{{2003, 9, 28}, 14, 15, 0}));
}

TEST_F(ClockCallsFixture, SetDateSetsTheNewDateAtTheTimeReadJustBefore) {
    // The right's state is read before and after, so the test shows the clock turns it on for its
    // calls and puts back whatever it found.
    const bool privilegeBefore = TimePrivilegeEnabled();
    const DateChangeAnswer answer = Change(*MakeClock(), {2004, 1, 5});
    EXPECT_FALSE(answer.refusal);
    EXPECT_EQ(answer.result, DateChangeResult::Done);

    // A single read serves both set calls, so both must carry the same target.
    EXPECT_EQ(reads, 1);
    // Twice, the second time under the daylight saving rule of the new date.
    ASSERT_EQ(sets.size(), 2u);
    for (const auto& call : sets) {
        EXPECT_TRUE(SameMoment(call.target, SameTimeOnDate(now, {2004, 1, 5})));
        EXPECT_TRUE(call.privilegeEnabled) << "the right to change the clock was off";
    }
    EXPECT_EQ(TimePrivilegeEnabled(), privilegeBefore);
}

TEST_F(ClockCallsFixture, ADateThatDoesNotExistNeverReachesTheClock) {
    // 2003 is a common year, so the date fails inside SameTimeOnDate before either clock call.
    EXPECT_EQ(Change(*MakeClock(), {2003, 2, 29}).refusal, DateChangeRefusal::OutOfRange);
    EXPECT_TRUE(sets.empty());
}

struct RefusalCase {
    const char* name;
    DWORD error;
    DateChangeRefusal reason;
};
void PrintTo(const RefusalCase& row, std::ostream* out) { *out << row.name; }

class ClockRefusalTest : public ClockCallsFixture, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(ClockRefusalTest, BecomesARefusalAndPutsTheRightBack) {
    const bool privilegeBefore = TimePrivilegeEnabled();
    // Only the first call fails here, since secondSetResult stays ERROR_SUCCESS.
    setResult = GetParam().error;
    const DateChangeAnswer answer = Change(*MakeClock(), {2004, 1, 5});
    EXPECT_EQ(answer.refusal, GetParam().reason) << "a refused change was reported as done";
    // The detail must name the Windows error number, as in "erreur Windows 5" for
    // ERROR_ACCESS_DENIED.
    EXPECT_NE(answer.detail.find("erreur Windows " + std::to_string(GetParam().error)), std::string::npos)
        << answer.detail;
    // A refused first call is not followed by the second.
    EXPECT_EQ(sets.size(), 1u);
    EXPECT_EQ(TimePrivilegeEnabled(), privilegeBefore);
}

INSTANTIATE_TEST_SUITE_P(
    Errors, ClockRefusalTest,
    ::testing::Values(RefusalCase{"PrivilegeNotHeld", ERROR_PRIVILEGE_NOT_HELD, DateChangeRefusal::NotAuthorised},
                      RefusalCase{"AccessDenied", ERROR_ACCESS_DENIED, DateChangeRefusal::NotAuthorised},
                      RefusalCase{"InvalidParameter", ERROR_INVALID_PARAMETER, DateChangeRefusal::OutOfRange},
                      RefusalCase{"OtherError", ERROR_GEN_FAILURE, DateChangeRefusal::Failed}),
    [](const ::testing::TestParamInfo<RefusalCase>& row) { return std::string(row.param.name); });

// The first call moved the clock, the second failed: the date was changed,
// and only the time of day may be off by the daylight saving difference.
// Whatever the error, it is no refusal.
struct SecondCallCase {
    const char* name;
    DWORD error;
};
void PrintTo(const SecondCallCase& row, std::ostream* out) { *out << row.name; }

class SecondCallFailureTest : public ClockCallsFixture, public ::testing::WithParamInterface<SecondCallCase> {};

TEST_P(SecondCallFailureTest, TheDateChangedButTheTimeOfDayIsUnsure) {
    const bool privilegeBefore = TimePrivilegeEnabled();
    // The first call succeeds, because setResult stays ERROR_SUCCESS, and only the second fails.
    secondSetResult = GetParam().error;
    const DateChangeAnswer answer = Change(*MakeClock(), {2004, 1, 5});
    EXPECT_FALSE(answer.refusal) << "a change the clock took was reported as refused: " << answer.detail;
    EXPECT_EQ(answer.result, DateChangeResult::TimeOfDayUnsure);
    ASSERT_EQ(sets.size(), 2u);
    for (const auto& call : sets) EXPECT_TRUE(SameMoment(call.target, SameTimeOnDate(now, {2004, 1, 5})));
    EXPECT_EQ(TimePrivilegeEnabled(), privilegeBefore);
}

INSTANTIATE_TEST_SUITE_P(Errors, SecondCallFailureTest,
                         ::testing::Values(SecondCallCase{"AccessDenied", ERROR_ACCESS_DENIED},
                                           SecondCallCase{"OtherError", ERROR_GEN_FAILURE}),
                         [](const ::testing::TestParamInfo<SecondCallCase>& row) {
                             return std::string(row.param.name);
                         });

// A token without the right: the clock is not even asked. Run in a child
// process, since the right cannot be given back once removed.
TEST_F(ClockCallsFixture, WithoutTheRightTheClockIsNotAsked) {
    // The threadsafe style re-runs the test binary for the child, so the fixture is built afresh
    // there and the privilege removal stays in the child.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            HANDLE token = nullptr;
            TOKEN_PRIVILEGES removal{};
            removal.PrivilegeCount = 1;
            removal.Privileges[0].Attributes = SE_PRIVILEGE_REMOVED;
            if (!LookupPrivilegeValueW(nullptr, L"SeSystemtimePrivilege", &removal.Privileges[0].Luid) ||
                !OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES, &token) ||
                !AdjustTokenPrivileges(token, FALSE, &removal, 0, nullptr, nullptr)) {
                // Exit code 10 means the right could not be removed, 12 means no refusal came, and
                // 11 means the wrong refusal came or a set call was made anyway.
                ExitProcess(10);
            }
            const DateChangeAnswer answer = Change(*MakeClock(), {2004, 1, 5});
            if (!answer.refusal) ExitProcess(12);
            ExitProcess(*answer.refusal == DateChangeRefusal::NotAuthorised && sets.empty() ? 0 : 11);
        },
        ::testing::ExitedWithCode(0), "");
}

// Runs this thread's message loop, as Qt's event loop does for the program,
// until `done` or `limit` has passed.
template <typename Done>
bool PumpMessagesUntil(Done done, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    // Each turn dispatches all waiting messages and then sleeps up to 10 ms for new input, so the
    // loop neither spins nor misses a posted reply. The final check of done() is the result, so a
    // condition met just at the deadline still counts.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done() && std::chrono::steady_clock::now() < deadline) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
    return done();
}

// A clock whose direct change is refused for want of the right, and whose
// elevated copy is a stand-in that answers `run` (after waiting on `gate`
// when there is one).
class ElevationFixture : public ClockCallsFixture {
protected:
    // ERROR_PRIVILEGE_NOT_HELD makes the direct change a want of the right, the refusal that leads
    // the clock to its elevated copy.
    ElevationFixture() { setResult = ERROR_PRIVILEGE_NOT_HELD; }
    ~ElevationFixture() override {
        if (gate != nullptr) {
            SetEvent(gate);
            // The stand-in's thread must be done with this fixture.
            PumpMessagesUntil([this] { return copyEnded.load(); });
            CloseHandle(gate);
        }
    }

    std::unique_ptr<SystemClock> MakeElevatingClock(std::chrono::milliseconds limit = std::chrono::seconds(30)) {
        return CreateWindowsSystemClock({
            [this] { return now; },
            [this](const SYSTEMTIME& target) -> DWORD {
                sets.push_back({target, TimePrivilegeEnabled()});
                return setResult;
            },
            [this](const CalendarDate& date, HWND owner) {
                askedOf = date;
                promptOwner = owner;
                ++copies;
                // A held copy waits on the gate for at most 20 s, so a test that never releases it
                // cannot hang.
                if (gate != nullptr) WaitForSingleObject(gate, 20000);
                copyEnded = true;
                return run;
            },
            limit,
        });
    }

    // Asks for a change; the answer must not come before SetDate returns.
    void Ask(SystemClock& clock, const CalendarDate& date, NativeWindowId askingWindow = 0) {
        clock.SetDate(date, askingWindow, [this](const DateChangeAnswer& given) {
            ++replies;
            replyThread = GetCurrentThreadId();
            answer = given;
        });
        // The copy's answer is meant to arrive through the message loop on this thread, so none
        // may be given while SetDate is still running.
        EXPECT_EQ(replies, 0) << "answered before the elevated copy could";
    }

    ElevatedRun run;
    HANDLE gate = nullptr;
    std::optional<CalendarDate> askedOf;
    std::atomic<HWND> promptOwner{nullptr};
    std::atomic<int> copies{0};
    std::atomic<bool> copyEnded{false};
    // replies, replyThread and answer are written only by the reply, which must run on the asking
    // thread, so they need not be atomic.
    int replies = 0;
    DWORD replyThread = 0;
    std::optional<DateChangeAnswer> answer;
};

struct ElevationCase {
    const char* name;
    ElevatedRun run;
    std::optional<DateChangeRefusal> refusal;  // none: the change was made
    DateChangeResult result;
};
void PrintTo(const ElevationCase& row, std::ostream* out) { *out << row.name; }

class ElevationTest : public ElevationFixture, public ::testing::WithParamInterface<ElevationCase> {};

TEST_P(ElevationTest, TheElevatedCopysAnswerComesBackOnTheAskingThread) {
    run = GetParam().run;
    auto clock = MakeElevatingClock();
    Ask(*clock, {2004, 1, 5});
    // The reply comes through this thread's messages, so it is pumped for here; replyThread then
    // shows it ran on this thread.
    ASSERT_TRUE(PumpMessagesUntil([this] { return replies > 0; })) << "no answer";
    EXPECT_EQ(copies, 1);
    EXPECT_EQ(askedOf, (CalendarDate{2004, 1, 5}));
    EXPECT_EQ(replyThread, GetCurrentThreadId());
    EXPECT_EQ(answer->refusal, GetParam().refusal) << answer->detail;
    if (!GetParam().refusal) {
        EXPECT_EQ(answer->result, GetParam().result);
    }
    // Once only.
    PumpMessagesUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_EQ(replies, 1);
}

ElevatedRun Ran(ElevatedRun::Outcome outcome, DWORD exitStatus = 0, DWORD error = 0) {
    // The last member, empty here, holds what the copy said for the diagnosis.
    return {outcome, exitStatus, error, {}};
}

// The exit statuses a copy of this program gives for a change it took and for each refusal.
DWORD AnswerStatus(DateChangeResult result) { return DateChangeExitStatus(DateChangeAnswer::Took(result)); }
DWORD RefusalStatus(DateChangeRefusal reason) { return DateChangeExitStatus(DateChangeAnswer::Refused(reason, "")); }

// Only the copy's own answers count; any other ending of it is no answer,
// whatever its status happens to be.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, ElevationTest,
    ::testing::Values(
        ElevationCase{"CopySetTheDate", Ran(ElevatedRun::Outcome::Answered, AnswerStatus(DateChangeResult::Done)),
                      std::nullopt, DateChangeResult::Done},
        ElevationCase{"CopyUnsureOfTheTime",
                      Ran(ElevatedRun::Outcome::Answered, AnswerStatus(DateChangeResult::TimeOfDayUnsure)),
                      std::nullopt, DateChangeResult::TimeOfDayUnsure},
        ElevationCase{"CopyRefusedTooForWantOfTheRight",
                      Ran(ElevatedRun::Outcome::Answered, RefusalStatus(DateChangeRefusal::NotAuthorised)),
                      DateChangeRefusal::NotAuthorised, DateChangeResult::Done},
        ElevationCase{"CopyFoundTheDateOutOfRange",
                      Ran(ElevatedRun::Outcome::Answered, RefusalStatus(DateChangeRefusal::OutOfRange)),
                      DateChangeRefusal::OutOfRange, DateChangeResult::Done},
        ElevationCase{"CopyFailed", Ran(ElevatedRun::Outcome::Answered, RefusalStatus(DateChangeRefusal::Failed)),
                      DateChangeRefusal::Failed, DateChangeResult::Done},
        // A program that did not know the option and ran until closed.
        ElevationCase{"CopyEndedWithZero", Ran(ElevatedRun::Outcome::Answered, 0), DateChangeRefusal::Failed,
                      DateChangeResult::Done},
        // taskkill /F, the Task Manager.
        ElevationCase{"CopyEndedFromOutside", Ran(ElevatedRun::Outcome::Answered, 1), DateChangeRefusal::Failed,
                      DateChangeResult::Done},
        ElevationCase{"CopyCrashed", Ran(ElevatedRun::Outcome::Answered, 0xC0000005), DateChangeRefusal::Failed,
                      DateChangeResult::Done},
        ElevationCase{"UserDeclinedThePrompt", Ran(ElevatedRun::Outcome::Declined, 0, ERROR_CANCELLED),
                      DateChangeRefusal::NotAuthorised, DateChangeResult::Done},
        ElevationCase{"CopyNotStarted", Ran(ElevatedRun::Outcome::NotStarted, 0, ERROR_FILE_NOT_FOUND),
                      DateChangeRefusal::NotAuthorised, DateChangeResult::Done},
        ElevationCase{"CopyNeverEnded", Ran(ElevatedRun::Outcome::NoAnswer), DateChangeRefusal::NoAnswer,
                      DateChangeResult::Done}),
    [](const ::testing::TestParamInfo<ElevationCase>& row) { return std::string(row.param.name); });

// The sink is a plain function, so the lines it receives are kept in a global that the test clears
// first.
std::vector<std::string> g_told;
void RecordDiagnosis(DiagnosticTopic, std::string_view message) { g_told.emplace_back(message); }

// The prompt belongs to the window the change was asked from, and what the
// copy told its diagnosis reaches the asking program's, line by line.
TEST_F(ElevationFixture, ThePromptIsTheAskingWindowsAndTheCopysDiagnosisComesBack) {
    // A real window whose handle is passed as the asking window, so the test can check that the
    // prompt's owner is that same handle.
    const HWND window = CreateWindowExW(0, L"STATIC", L"Date", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr,
                                        GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(window, nullptr);
    run = Ran(ElevatedRun::Outcome::Answered, RefusalStatus(DateChangeRefusal::NotAuthorised));
    // Two lines, each expected back on its own, prefixed with "the elevated copy told: ".
    run.said = "SetLocalTime refused\nwindow-free date change: refused\n";
    g_told.clear();
    SetDiagnosticSink(&RecordDiagnosis);
    auto clock = MakeElevatingClock();
    Ask(*clock, {2004, 1, 5}, reinterpret_cast<NativeWindowId>(window));
    const bool answered = PumpMessagesUntil([this] { return replies > 0; });
    // The sink is unset and the window destroyed before any ASSERT can end the test early.
    SetDiagnosticSink(nullptr);
    DestroyWindow(window);
    ASSERT_TRUE(answered) << "no answer";
    EXPECT_EQ(promptOwner.load(), window);
    const auto told = [](const std::string& line) {
        return std::find(g_told.begin(), g_told.end(), line) != g_told.end();
    };
    EXPECT_TRUE(told("the elevated copy told: SetLocalTime refused"));
    EXPECT_TRUE(told("the elevated copy told: window-free date change: refused"));
}

// Only the want of the right is worth asking an administrator about.
TEST_F(ElevationFixture, OtherRefusalsNeverStartTheElevatedCopy) {
    // An invalid parameter maps to OutOfRange. That answer comes before SetDate returns, and the
    // copy is never started.
    setResult = ERROR_INVALID_PARAMETER;
    auto clock = MakeElevatingClock();
    std::optional<DateChangeAnswer> given;
    clock->SetDate({2004, 1, 5}, 0, [&given](const DateChangeAnswer& a) { given = a; });
    ASSERT_TRUE(given) << "no answer before SetDate returned";
    EXPECT_EQ(given->refusal, DateChangeRefusal::OutOfRange);
    EXPECT_EQ(copies, 0);
}

// A prompt left open: the window gets NoAnswer at the limit, and the copy's
// later answer is dropped.
TEST_F(ElevationFixture, AnElevatedCopyThatTakesTooLongIsNoAnswer) {
    // A manual-reset event, created unset, keeps the copy held well past the 200 ms limit.
    gate = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    run = Ran(ElevatedRun::Outcome::Answered, AnswerStatus(DateChangeResult::Done));
    auto clock = MakeElevatingClock(std::chrono::milliseconds(200));
    Ask(*clock, {2004, 1, 5});
    ASSERT_TRUE(PumpMessagesUntil([this] { return replies > 0; })) << "no answer at the limit";
    EXPECT_EQ(answer->refusal, DateChangeRefusal::NoAnswer);
    // Once released, the copy returns its Done answer; the pumping that follows gives that late
    // answer every chance to reach the window.
    SetEvent(gate);
    PumpMessagesUntil([this] { return copyEnded.load(); });
    PumpMessagesUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_EQ(replies, 1) << "the late answer came through too";
}

// A clock destroyed while its copy runs never replies, and the copy's end
// finds nothing to reach.
TEST_F(ElevationFixture, AClockDestroyedFirstNeverReplies) {
    // The gate holds the copy so that it is still running when the clock's scope ends.
    gate = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    run = Ran(ElevatedRun::Outcome::Answered, AnswerStatus(DateChangeResult::Done));
    {
        auto clock = MakeElevatingClock();
        Ask(*clock, {2004, 1, 5});
        // Waits until the copy has begun, so the clock is destroyed while the copy runs, not
        // before it starts.
        PumpMessagesUntil([this] { return copies.load() > 0; });
    }
    SetEvent(gate);
    PumpMessagesUntil([this] { return copyEnded.load(); });
    PumpMessagesUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_EQ(replies, 0);
}

// What the elevated copy is given and what its exit status says.
TEST(ElevatedCopy, ExitStatusCarriesEveryAnswerBack) {
    for (const auto result : {DateChangeResult::Done, DateChangeResult::TimeOfDayUnsure}) {
        // Every answer must survive the trip through an exit status and come back unchanged.
        const DateChangeAnswer back = DateChangeFromExitStatus(DateChangeExitStatus(DateChangeAnswer::Took(result)));
        EXPECT_FALSE(back.refusal);
        EXPECT_EQ(back.result, result);
    }
    for (const auto reason :
         {DateChangeRefusal::NotAuthorised, DateChangeRefusal::AutomaticTimeSync, DateChangeRefusal::NoService,
          DateChangeRefusal::OutOfRange, DateChangeRefusal::NoAnswer, DateChangeRefusal::Failed}) {
        // Each refusal gets a status different from both change statuses and reads back as the
        // same refusal.
        const DWORD status = DateChangeExitStatus(DateChangeAnswer::Refused(reason, ""));
        EXPECT_NE(status, AnswerStatus(DateChangeResult::Done)) << "a refusal must not read as a change";
        EXPECT_NE(status, AnswerStatus(DateChangeResult::TimeOfDayUnsure)) << "a refusal must not read as a change";
        EXPECT_EQ(DateChangeFromExitStatus(status).refusal, reason);
    }
    // What no copy of this program says: an ordinary end, an end from
    // outside, a process still running, a crash, a number under the tag
    // that is no answer.
    for (const DWORD status : {0ul, 1ul, 2ul, 15ul, 16ul, 22ul, 259ul, 0xC0000005ul, 0xC000013Aul,
                               DateChangeExitStatus({}) | 0xFFul, DateChangeExitStatus({}) + 2ul}) {
        // Any such status reads as Failed, never as a change or another refusal.
        EXPECT_EQ(DateChangeFromExitStatus(status).refusal, DateChangeRefusal::Failed) << status;
    }
}

struct ArgumentCase {
    const char* text;
    std::optional<CalendarDate> date;
};
void PrintTo(const ArgumentCase& row, std::ostream* out) { *out << '"' << row.text << '"'; }

class SetDateArgumentTest : public ::testing::TestWithParam<ArgumentCase> {};

TEST_P(SetDateArgumentTest, ReadsExactlyWhatTheProgramWrites) {
    // Only this exact form is read: "2004-1-05", a slash, a non-digit, a sign and the empty text
    // are all refused, and so is a five-digit year, although SameTimeOnDate accepts 30827.
    EXPECT_EQ(ParseSetDateArgument(GetParam().text), GetParam().date);
}

INSTANTIATE_TEST_SUITE_P(Texts, SetDateArgumentTest,
                         ::testing::Values(ArgumentCase{"2004-01-05", CalendarDate{2004, 1, 5}},
                                           ArgumentCase{"30827-12-31", std::nullopt},
                                           ArgumentCase{"2004-1-05", std::nullopt},
                                           ArgumentCase{"2004/01/05", std::nullopt},
                                           ArgumentCase{"2004-01-0x", std::nullopt},
                                           ArgumentCase{"+004-01-05", std::nullopt}, ArgumentCase{"", std::nullopt}));

TEST(ElevatedCopy, CommandLineNamesTheDateAsTheCopyReadsIt) {
    // What SetDateArguments writes after the option is exactly what ParseSetDateArgument reads
    // back.
    EXPECT_EQ(SetDateArguments({2004, 1, 5}), L"--set-date 2004-01-05");
    EXPECT_EQ(ParseSetDateArgument("2004-01-05"), (CalendarDate{2004, 1, 5}));
}

// The program's window-free mode, without a date it could set: a real
// date here would reach the machine's clock.
TEST(ElevatedCopy, WindowFreeModeOnlyForItsOption) {
    // Mutable arrays and null-ended lists mirror main's argv. Each argc counts the entries before
    // the null.
    char program[] = "tapirel-xp.exe";
    char option[] = "--set-date";
    char junk[] = "demain";
    char other[] = "--autre";
    char* none[] = {program, nullptr};
    char* notIt[] = {program, other, nullptr};
    char* badDate[] = {program, option, junk, nullptr};
    char* noDate[] = {program, option, nullptr};
    // Without --set-date, no answer comes from the window-free mode.
    EXPECT_FALSE(RunWindowFreeCommand(1, none));
    EXPECT_FALSE(RunWindowFreeCommand(2, notIt));
    const auto failed =
        static_cast<int>(DateChangeExitStatus(DateChangeAnswer::Refused(DateChangeRefusal::Failed, "")));
    // An unreadable date or a missing one gives the Failed status, and no clock call is reached.
    EXPECT_EQ(RunWindowFreeCommand(3, badDate), failed);
    EXPECT_EQ(RunWindowFreeCommand(2, noDate), failed);
    // A diagnosis "pipe" that is no pipe of the asking program's is never
    // opened, and the answer stays the copy's own.
    char pipeOption[] = "--diagnosis-pipe";
    char notAPipe[] = "C:\\Windows\\win.ini";
    char* withFile[] = {program, option, junk, pipeOption, notAPipe, nullptr};
    // The date is still the unreadable one, so the status stays Failed whatever the pipe option
    // names.
    EXPECT_EQ(RunWindowFreeCommand(5, withFile), failed);
    EXPECT_FALSE(DiagnosisEnabled());
}

TEST(ElevatedCopy, OnlyThePipesTheProgramNamesAreOpened) {
    const std::wstring made = DiagnosisPipeName();
    // Two requests must get different names, and each made name must pass the same check that
    // guards the pipe option.
    EXPECT_NE(made, DiagnosisPipeName()) << "two requests share a pipe";
    EXPECT_TRUE(IsDiagnosisPipeName(std::string(made.begin(), made.end())));
    // Refused in turn: an empty tail, another prefix, a path climbing out, a remote server, a file
    // path, a space inside, and the empty text.
    for (const char* name :
         {"\\\\.\\pipe\\tapirel-xp-", "\\\\.\\pipe\\autre-12-3", "\\\\.\\pipe\\tapirel-xp-12\\..\\x",
          "\\\\serveur\\pipe\\tapirel-xp-12-3", "C:\\Windows\\win.ini", "\\\\.\\pipe\\tapirel-xp-12 3", ""}) {
        EXPECT_FALSE(IsDiagnosisPipeName(name)) << name;
    }
}

// The real clock, read only.
TEST(NativeClock, NowLiesBetweenTwoReadingsOfTheLocalTime) {
    const auto reading = [] {
        SYSTEMTIME time{};
        GetLocalTime(&time);
        return LocalDateTime{{time.wYear, time.wMonth, time.wDay}, time.wHour, time.wMinute, time.wSecond};
    };
    // Tuples compare field by field from the year down, so the three readings are ordered as
    // moments to the second.
    const auto key = [](const LocalDateTime& t) {
        return std::tuple(t.date.year, t.date.month, t.date.day, t.hour, t.minute, t.second);
    };
    const LocalDateTime before = reading();
    // Read between two direct readings, so even a second or a day rolling over in between keeps
    // the order.
    const LocalDateTime now = CreateNativeSystemClock()->Now();
    const LocalDateTime after = reading();
    EXPECT_LE(key(before), key(now));
    EXPECT_LE(key(now), key(after));
}

}  // namespace
}  // namespace tapirel::testing

// Occurrence arithmetic: every kind must answer in microseconds, also for a
// rule that started years ago or ends after many occurrences.
#include "model/recurrence_rule_kinds.h"

#include <benchmark/benchmark.h>

namespace quill {

using DateUtil::Make;

namespace {

const DateTime kStart = Make(2014, 3, 3, 9, 30); // a Monday
const DateTime kX = Make(2024, 3, 5, 14, 0);     // ten years on

std::unique_ptr<RecurrenceRule> Rule(std::uint8_t kind)
{
    auto rule = RecurrenceRuleFactory::CreateRule(kind, kStart);
    if (auto* weekly = dynamic_cast<RecurrenceRuleWeekly*>(rule.get()))
        weekly->SetWeekdays((1 << 1) | (1 << 4)); // Monday and Thursday
    if (auto* monthly = dynamic_cast<RecurrenceRuleMonthly*>(rule.get()))
        monthly->SetDayOfMonth(15);
    if (auto* hourly = dynamic_cast<RecurrenceRuleHourly*>(rule.get())) {
        hourly->SetHours(0);
        hourly->SetMinutes(1);
    }
    return rule;
}

void NextDateTenYearsOn(benchmark::State& state)
{
    auto rule = Rule(static_cast<std::uint8_t>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(rule->NextDate(kX));
}
BENCHMARK(NextDateTenYearsOn)->DenseRange(rkHourly, rkOnce)->ArgName("kind");

// A task's due date under "ends after 1,000 occurrences", first call after a
// change (the series end is computed) and repeated calls (it is kept).
void DueDateEndAfter1000Cold(benchmark::State& state)
{
    auto rule = Rule(static_cast<std::uint8_t>(state.range(0)));
    rule->SetEndKind(ekAfterOccurrences);
    std::int32_t occurrences = 1000;
    for (auto _ : state) {
        rule->SetOccurrences(occurrences ^= 1); // 1000 and 1001: forget the kept end
        benchmark::DoNotOptimize(rule->NextDate(rule->StartDate() - DateUtil::kOneMinute));
        benchmark::DoNotOptimize(rule->NextDate(kX));
    }
}
BENCHMARK(DueDateEndAfter1000Cold)->DenseRange(rkHourly, rkOnce)->ArgName("kind");

void DueDateEndAfter1000Warm(benchmark::State& state)
{
    auto rule = Rule(static_cast<std::uint8_t>(state.range(0)));
    rule->SetEndKind(ekAfterOccurrences);
    rule->SetOccurrences(1000);
    for (auto _ : state)
        benchmark::DoNotOptimize(rule->NextDate(rule->StartDate() - DateUtil::kOneMinute));
}
BENCHMARK(DueDateEndAfter1000Warm)->DenseRange(rkHourly, rkOnce)->ArgName("kind");

} // namespace

} // namespace quill

BENCHMARK_MAIN();

// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
// The trait report's figures: the trait table, the totals, percentages and
// verdicts, and the report lines as text for the screen and the file alike.
#include "engine/report.h"

#include <algorithm>

#include "base/decimal.h"

#include "engine/tally.h"

namespace keldra {

const Trait kTraits[kTraitCount + 1] = {
    {},
    {"Leadership", "LPI", 27, 14, ShortWhen::Below, "Leadershp"},
    {"Living Rhythm Control", "TV", 18, 9, ShortWhen::Below, "Liv..."},
    {"Sociality", "XSBO", 36, 18, ShortWhen::Below, "Sociality"},
    {"Adaptibilty to Work", "CDR", 27, 14, ShortWhen::Below, "Adap....."},
    {"Temper Control", "KEZ", 27, 13, ShortWhen::Above, "Temper..."},
    {"Obedience", "FW", 18, 9, ShortWhen::Below, "Obed.."},
    {"Hard-working", "NGA", 27, 14, ShortWhen::Below, "HardWork."},
};

namespace {

constexpr std::string_view kTraitIndent = "            ";  // twelve spaces
constexpr std::string_view kNamePadding = "                     ";
static_assert(kNamePadding.size() == kTraitNameWidth);

// The gaps of the counts line: two spaces inside a group, five between groups,
// except four before the last group (the F W and N G A columns stand closer).
constexpr std::string_view kGapInGroup = "  ";
constexpr std::string_view kGapBetweenGroups = "     ";
constexpr std::string_view kGapBeforeLastGroup = "    ";

// A report line is composed piece by piece into a line buffer.
struct BufferSink {
  char* out;
  std::size_t length = 0;

  void Text(std::string_view text) {
    std::copy(text.begin(), text.end(), out + length);
    length += text.size();
  }
  // Right-aligned in at least `width` columns, as WriteNumber shows it.
  void Number(int value, unsigned width) { length += FormatDecimal(value, width, out + length); }
};

int MemberCount(char letter) {
  return State.tally.counts[CategoryPosition(letter)];
}

void PutTraitLine(int trait, BufferSink& sink) {
  const Trait& entry = kTraits[trait];
  const std::string_view name = entry.name;
  const std::uint8_t total = State.trait_totals.totals[trait];
  sink.Text(kTraitIndent);
  sink.Text(name);
  sink.Text(kNamePadding.substr(std::min(name.size(), kNamePadding.size())));
  sink.Text(": ");
  sink.Number(total, 1);
  sink.Text(" => ");
  sink.Number(static_cast<int>(TraitPercentage(trait, total)), 2);
  sink.Text("%");
  sink.Text("--->");
  if (TraitFallsShort(trait, total)) sink.Text(" Not");
  sink.Text(" Good!");
}

void PutCountsLine(BufferSink& sink) {
  sink.Text(" ");
  for (int trait = 1; trait <= kTraitCount; ++trait) {
    if (trait == kTraitCount) {
      sink.Text(kGapBeforeLastGroup);
    } else if (trait > 1) {
      sink.Text(kGapBetweenGroups);
    }
    const char* members = kTraits[trait].members;
    for (const char* letter = members; *letter != '\0'; ++letter) {
      if (letter != members) sink.Text(kGapInGroup);
      sink.Number(MemberCount(*letter), 0);
    }
  }
}

}  // namespace

void ComputeTraitTotals() {
  for (int trait = 1; trait <= kTraitCount; ++trait) {
    int sum = 0;
    for (const char* letter = kTraits[trait].members; *letter != '\0'; ++letter) {
      sum += MemberCount(*letter);
    }
    // Only the low 8 bits are kept, and later read as 0 to 255.
    State.trait_totals.totals[trait] = static_cast<std::uint8_t>(sum);
  }
}

unsigned TraitPercentage(int trait, std::uint8_t total) {
  return total * 100u / kTraits[trait].maximum;
}

bool TraitFallsShort(int trait, std::uint8_t total) {
  const Trait& entry = kTraits[trait];
  return entry.short_when == ShortWhen::Below ? total < entry.bound : total > entry.bound;
}

std::size_t ComposeTraitLine(int trait, char* out) {
  BufferSink sink{out};
  PutTraitLine(trait, sink);
  return sink.length;
}

std::size_t ComposeCountsLine(char* out) {
  BufferSink sink{out};
  PutCountsLine(sink);
  return sink.length;
}

namespace {

// The headings start in column 30, as on the screen.
constexpr std::string_view kHeadingIndent = "                             ";  // 29 spaces
static_assert(kHeadingIndent.size() == 29);

}  // namespace

void ComposeReport(ReportText& text) {
  text.length = 0;
  text.lines = 0;
  text.AddLine(kHeadingIndent, kRoughHeading);
  text.AddLine(kHeadingIndent, kRoughRule);
  for (int trait = 1; trait <= kTraitCount; ++trait) {
    text.FinishLine(ComposeTraitLine(trait, text.NextLine()));
  }
  text.AddLine({});
  text.AddLine(kHeadingIndent, kDetailHeading);
  text.AddLine(kHeadingIndent, kDetailRule);
  text.AddLine({});
  text.AddLine(kLettersLine);
  text.AddLine(kTableRule);
  text.AddLine(kGroupNameLine);
  text.FinishLine(ComposeCountsLine(text.NextLine()));
  text.AddLine(kIdealLine);
}

}  // namespace keldra

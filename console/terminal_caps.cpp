// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
#include "console/terminal_caps.h"

#include <cstdlib>
#include <cstring>
#include <string_view>

namespace keldra {

namespace {

// Light blue, the darkest ink either scheme puts on black paper (the headings),
// as the PC shows it, and as the 256-colour set's nearest entry, which the
// program sends where the terminal shows that set; the palettes' own light
// blues are lighter still. A background counts as dark where the first reads at
// 2.5:1 and the second at 3:1, as every text does on black.
constexpr RgbColour kPcLightBlueRgb = {0x55, 0x55, 0xFF};
// A paper has to satisfy both this entry and the PC value, so ClassifyBackground tests each
// against its own threshold. Changing either colour moves the line between dark and light.
constexpr RgbColour k256LightBlueRgb = {0x5F, 0x5F, 0xFF};
constexpr double kLeastContrast = 2.5;
// This is the tighter of the two limits. The first ink has luminance 0.156, so 2.5:1 allows paper
// up to about 0.033; the second has 0.178, so 3:1 allows only about 0.026.
constexpr double kLeastContrastOf256 = 3.0;

constexpr int kIndexedColours = 256;
constexpr int kSeparateBrightInks = 16;

// The whole string must match, case included, and an unset variable (null) equals nothing.
bool Equals(const char* text, const char* wanted) {
  return text != nullptr && std::strcmp(text, wanted) == 0;
}

// Treats a variable that is set but empty like one that is unset, so an empty NO_COLOR does not
// turn colour off.
bool SetAndNotEmpty(const char* value) {
  return value != nullptr && value[0] != '\0';
}

// The Linux console's entries, linux, linux-16color and the others.
bool IsLinuxConsole(const char* term) {
  // The null test must come first, because building a string_view from a null pointer is
  // undefined.
  return term != nullptr && std::string_view(term).starts_with("linux");
}

// Returns -1 for a byte that is not a hex digit, which ReadComponent uses as its sign to stop.
int HexDigit(std::uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// One component of rgb:R/G/B, 1 to 4 hex digits scaled to 0-255; ends at `stop`
// or at the end of the text. Returns false when it is not one.
bool ReadComponent(const std::uint8_t* text, std::size_t length, std::size_t& at, int& value) {
  long raw = 0;
  int digits = 0;
  while (at < length && HexDigit(text[at]) >= 0) {
    // A fifth digit fails before it is added, so raw stays at or below 0xFFFF and the scaling
    // below fits even a 32-bit long.
    if (++digits > 4) return false;
    raw = raw * 16 + HexDigit(text[at]);
    ++at;
  }
  // Rejects an empty component, as in "rgb:/0/0", and keeps the divisor below from being zero.
  if (digits == 0) return false;
  // The largest value this many digits can hold, so that a full component gives 255 at any length:
  // "f" is 15 of 15 and "ffff" is 65535 of 65535.
  const long full = (1L << (4 * digits)) - 1;
  // Adding half the divisor rounds to nearest. For "8" this is (8 * 255 + 7) / 15 = 136; for
  // "8080" it is (32896 * 255 + 32767) / 65535 = 128.
  value = static_cast<int>((raw * 255 + full / 2) / full);
  return true;
}

// Accepts exactly "rgb:" and three components separated by slashes. Components read before a
// failure stay written, so rgb means something only when this returns true.
bool ReadRgb(const std::uint8_t* text, std::size_t length, RgbColour& rgb) {
  constexpr char kPrefix[] = "rgb:";
  constexpr std::size_t kPrefixLength = sizeof kPrefix - 1;
  // The length is compared first so that memcmp does not read past the end of a short text.
  if (length < kPrefixLength || std::memcmp(text, kPrefix, kPrefixLength) != 0) return false;
  std::size_t at = kPrefixLength;
  int* components[3] = {&rgb.red, &rgb.green, &rgb.blue};
  for (int i = 0; i < 3; ++i) {
    // The index steps over the slash here, because ReadComponent stops on it without consuming it.
    if (i > 0 && (at >= length || text[at++] != '/')) return false;
    if (!ReadComponent(text, length, at, *components[i])) return false;
  }
  // Anything left after the third component, such as a fourth one, makes the whole text invalid.
  return at == length;
}

// The sRGB transfer function of each 8-bit component c: c / 255 / 12.92 up to
// 0.04045, ((c / 255 + 0.055) / 1.055) ^ 2.4 above, computed once and kept as a
// table, so that the program needs no maths library.
constexpr double kLinearComponent[256] = {
    0.0, 0.0003035269835488375, 0.000607053967097675, 0.0009105809506465125,
    0.00121410793419535, 0.0015176349177441874, 0.001821161901293025, 0.0021246888848418626,
    0.0024282158683907, 0.0027317428519395373, 0.003035269835488375, 0.003346535763899161,
    0.003676507324047436, 0.004024717018496307, 0.004391442037410293, 0.004776953480693729,
    0.005181516702338386, 0.005605391624202723, 0.006048833022857054, 0.006512090792594475,
    0.006995410187265387, 0.007499032043226175, 0.008023192985384994, 0.008568125618069307,
    0.009134058702220787, 0.00972121732023785, 0.010329823029626936, 0.010960094006488246,
    0.011612245179743885, 0.012286488356915872, 0.012983032342173012, 0.013702083047289686,
    0.014443843596092545, 0.01520851442291271, 0.01599629336550963, 0.016807375752887384,
    0.017641954488384078, 0.018500220128379697, 0.019382360956935723, 0.0202885630566524,
    0.021219010376003555, 0.02217388479338738, 0.02315336617811041, 0.024157632448504756,
    0.02518685962736163, 0.026241221894849898, 0.027320891639074894, 0.028426039504420793,
    0.0295568344378088, 0.030713443732993635, 0.03189603307301153, 0.033104766570885055,
    0.03433980680868217, 0.03560131487502034, 0.03688945040110004, 0.0382043715953465,
    0.03954623527673284, 0.04091519690685319, 0.042311410620809675, 0.043735029256973465,
    0.04518620438567554, 0.046665086336880095, 0.04817182422688942, 0.04970656598412723,
    0.05126945837404324, 0.052860647023180246, 0.05448027644244237, 0.05612849004960009,
    0.05780543019106723, 0.0595112381629812, 0.06124605423161761, 0.06301001765316767,
    0.06480326669290577, 0.06662593864377289, 0.06847816984440017, 0.07036009569659588,
    0.07227185068231748, 0.07421356838014963, 0.07618538148130785, 0.07818742180518633,
    0.08021982031446832, 0.0822827071298148, 0.08437621154414882, 0.08650046203654976,
    0.08865558628577294, 0.09084171118340768, 0.09305896284668745, 0.0953074666309647,
    0.09758734714186246, 0.09989872824711389, 0.10224173308810132, 0.10461648409110419,
    0.10702310297826761, 0.10946171077829933, 0.1119324278369056, 0.11443537382697373,
    0.11697066775851084, 0.11953842798834562, 0.12213877222960187, 0.12477181756095049,
    0.12743768043564743, 0.1301364766903643, 0.13286832155381798, 0.13563332965520566,
    0.13843161503245183, 0.14126329114027164, 0.14412847085805777, 0.14702726649759498,
    0.14995978981060856, 0.15292615199615017, 0.1559264637078274, 0.1589608350608804,
    0.162029375639111, 0.1651321945016676, 0.16826940018969075, 0.1714411007328226,
    0.17464740365558504, 0.17788841598362912, 0.18116424424986022, 0.184474994500441,
    0.18782077230067787, 0.19120168274079138, 0.1946178304415758, 0.19806931955994886,
    0.20155625379439707, 0.20507873639031693, 0.20863687014525575, 0.21223075741405523,
    0.21586050011389926, 0.2195261997292692, 0.2232279573168085, 0.22696587351009836,
    0.23074004852434915, 0.23455058216100522, 0.238397573812271, 0.24228112246555486,
    0.24620132670783548, 0.25015828472995344, 0.25415209433082675, 0.2581828529215958,
    0.26225065752969623, 0.26635560480286247, 0.2704977910130658, 0.27467731206038465,
    0.2788942634768104, 0.2831487404299921, 0.2874408377269175, 0.29177064981753587,
    0.2961382707983211, 0.3005437944157765, 0.3049873140698863, 0.30946892281750854,
    0.31398871337571754, 0.31854677812509186, 0.32314320911295075, 0.3277780980565422,
    0.33245153634617935, 0.33716361504833037, 0.3419144249086609, 0.3467040563550296,
    0.35153259950043936, 0.3564001441459435, 0.3613067797835095, 0.3662525955988395,
    0.3712376804741491, 0.3762621229909065, 0.38132601143253014, 0.386429433787049,
    0.39157247774972326, 0.39675523072562685, 0.4019777798321958, 0.4072402119017367,
    0.41254261348390375, 0.4178850708481375, 0.4232676699860717, 0.4286904966139066,
    0.43415363617474895, 0.4396571738409188, 0.44520119451622786, 0.45078578283822346,
    0.45641102318040466, 0.4620769996544071, 0.467783796112159, 0.47353149614800955,
    0.4793201831008268, 0.4851499400560704, 0.4910208498478356, 0.4969329950608704,
    0.5028864580325687, 0.5088813208549338, 0.5149176653765214, 0.5209955732043543,
    0.5271151257058131, 0.5332764040105052, 0.5394794890121072, 0.5457244613701866,
    0.5520114015120001, 0.5583403896342679, 0.5647115057049292, 0.5711248294648731,
    0.5775804404296506, 0.5840784178911641, 0.5906188409193369, 0.5972017883637634,
    0.6038273388553378, 0.6104955708078648, 0.6172065624196511, 0.6239603916750761,
    0.6307571363461468, 0.6375968739940326, 0.6444796819705821, 0.6514056374198242,
    0.6583748172794485, 0.665387298282272, 0.6724431569576875, 0.6795424696330938,
    0.6866853124353135, 0.6938717612919899, 0.7011018919329731, 0.7083757798916868,
    0.7156935005064807, 0.7230551289219693, 0.7304607400903537, 0.7379104087727308,
    0.7454042095403874, 0.7529422167760779, 0.7605245046752924, 0.768151147247507,
    0.7758222183174236, 0.7835377915261935, 0.7912979403326302, 0.799102738014409,
    0.8069522576692516, 0.8148465722161012, 0.8227857543962835, 0.8307698767746546,
    0.83879901174074, 0.846873231509858, 0.8549926081242338, 0.8631572134541023,
    0.8713671191987972, 0.8796223968878317, 0.8879231178819663, 0.8962693533742664,
    0.9046611743911496, 0.9130986517934192, 0.9215818562772946, 0.9301108583754237,
    0.938685728457888, 0.9473065367331999, 0.9559733532492861, 0.9646862478944651,
    0.9734452903984125, 0.9822505503331171, 0.9911020971138298, 1.0,
};

// Clamps the index, so a component outside 0 to 255 reads the nearest end of the table instead of
// memory beyond it.
double Linear(int component) {
  return kLinearComponent[component < 0 ? 0 : (component > 255 ? 255 : component)];
}

// WCAG contrast of an ink on a paper of the given luminance; 1 for an ink no
// lighter than the paper.
double ContrastOn(RgbColour ink, double paper_luminance) {
  const double ink_luminance = RelativeLuminance(ink);
  // Without this a darker ink would give a ratio below 1. Either way it fails both thresholds, so
  // a bright paper is classed as light.
  if (ink_luminance <= paper_luminance) return 1.0;
  return (ink_luminance + 0.05) / (paper_luminance + 0.05);
}

}  // namespace

// Gathers the inputs without judging them, which lets the decisions below depend on their
// arguments alone. The pointers come straight from getenv: null means unset, and a later change to
// the environment may invalidate them.
ColourFacts ColourFactsFromEnvironment(int terminfo_colours) {
  ColourFacts facts;
  facts.terminfo_colours = terminfo_colours;
  facts.term = std::getenv("TERM");
  facts.colour_term = std::getenv("COLORTERM");
  facts.no_colour = std::getenv("NO_COLOR");
  facts.xterm_version = std::getenv("XTERM_VERSION");
  facts.vte_version = std::getenv("VTE_VERSION");
  facts.konsole_version = std::getenv("KONSOLE_VERSION");
  facts.mlterm = std::getenv("MLTERM");
  return facts;
}

// The order of the tests is the precedence: NO_COLOR beats everything, then an explicit
// true-colour claim, then any evidence of 256 colours. What remains gets 16 colours, even when
// terminfo reports fewer.
ColourMode DecideColourMode(const ColourFacts& facts) {
  if (SetAndNotEmpty(facts.no_colour)) return ColourMode::None;
  if (Equals(facts.colour_term, "truecolor") || Equals(facts.colour_term, "24bit")) {
    return ColourMode::TrueColour;
  }
  // Any other non-empty COLORTERM counts as evidence too, so COLORTERM=yes with a terminfo count
  // of 8 still gives Ansi256.
  const bool known_to_show_256 =
      SetAndNotEmpty(facts.colour_term) || SetAndNotEmpty(facts.xterm_version) ||
      SetAndNotEmpty(facts.vte_version) || SetAndNotEmpty(facts.konsole_version) ||
      SetAndNotEmpty(facts.mlterm);
  if (facts.terminfo_colours >= kIndexedColours || known_to_show_256) return ColourMode::Ansi256;
  return ColourMode::Ansi16;
}

bool BrightFromBold(const ColourFacts& facts) {
  // The question arises only with 16 colours; in the other modes the answer is false whatever
  // terminfo says.
  if (DecideColourMode(facts) != ColourMode::Ansi16) return false;
  // A count of 8 leaves no separate bright inks, so bold has to supply them. The Linux console is
  // included whatever its count, so linux-16color gives true as well.
  return facts.terminfo_colours < kSeparateBrightInks || IsLinuxConsole(facts.term);
}

bool ShouldAskBackground(const char* terminal_type, ColourMode mode) {
  // Without colour the answer would go unused, since StartupColoursFor returns the defaults in
  // that mode whatever the background.
  if (mode == ColourMode::None) return false;
  return !IsLinuxConsole(terminal_type);
}

// Looks for the first reply to the background query anywhere in the bytes, so keys typed ahead of
// it do no harm. While the reply is incomplete, found stays false, and the search can be repeated
// from the beginning once more bytes have arrived.
BackgroundReply FindBackgroundReply(const std::uint8_t* bytes, std::size_t length) {
  constexpr char kIntroducer[] = "\x1b]11;";
  constexpr std::size_t kIntroducerLength = sizeof kIntroducer - 1;
  BackgroundReply reply;
  // The sum is on the left because length minus the introducer would wrap round for a buffer
  // shorter than 5 bytes.
  for (std::size_t start = 0; start + kIntroducerLength <= length; ++start) {
    if (std::memcmp(bytes + start, kIntroducer, kIntroducerLength) != 0) continue;
    const std::size_t text = start + kIntroducerLength;
    for (std::size_t i = text; i < length; ++i) {
      const bool bell = bytes[i] == 0x07;
      // The reply may end in BEL or in ESC and a backslash. An ESC that is the last byte so far
      // does not count, as its second half may still be on the way.
      const bool string_terminator = bytes[i] == 0x1B && i + 1 < length && bytes[i + 1] == '\\';
      if (!bell && !string_terminator) continue;
      reply.found = true;
      reply.start = start;
      // One past the terminator, so start and end bound the bytes to cut out of the input. With
      // "rgb:0/0/0" from offset 0, the text begins at 5 and BEL stands at 14, giving end 15; the
      // two-byte terminator gives 16.
      reply.end = i + (bell ? 1 : 2);
      // A complete reply whose colour cannot be parsed is still found, only not readable, so it
      // can be told apart from typed input. Check readable before using rgb.
      reply.readable = ReadRgb(bytes + text, i - text, reply.rgb);
      return reply;
    }
    return reply;  // begun but not ended yet
  }
  return reply;
}

// The weights add up to 1, so the result runs from 0 for black to 1 for white, the scale
// ContrastOn expects.
double RelativeLuminance(RgbColour rgb) {
  return 0.2126 * Linear(rgb.red) + 0.7152 * Linear(rgb.green) + 0.0722 * Linear(rgb.blue);
}

Background ClassifyBackground(RgbColour rgb) {
  // Exact black is kept apart from Dark because RenderOptionsFor treats the two differently.
  if (rgb.red == 0 && rgb.green == 0 && rgb.blue == 0) return Background::Black;
  const double paper = RelativeLuminance(rgb);
  // For greys the line falls between 0x2C and 0x2D: the second ink reads at about 3.04:1 on 0x2C,
  // which is dark, and at 2.995:1 on 0x2D, which is light.
  const bool dark = ContrastOn(kPcLightBlueRgb, paper) >= kLeastContrast &&
                    ContrastOn(k256LightBlueRgb, paper) >= kLeastContrastOf256;
  return dark ? Background::Dark : Background::Light;
}

RenderOptions RenderOptionsFor(const TerminalCaps& caps) {
  RenderOptions options;
  options.utf8 = caps.utf8;
  options.colour_mode = caps.colour_mode;
  options.erase_in_paper = caps.erases_in_paper;
  // The mode is tested again here, so a caps whose colour mode was set separately cannot bring
  // bold into the 256-colour or true-colour output.
  options.bright_from_bold = caps.bright_from_bold && caps.colour_mode == ColourMode::Ansi16;
  // True for Dark alone; an exactly black background leaves it off.
  options.black_paper_is_default = caps.background == Background::Dark;
  options.box_glyphs_as_ascii = caps.box_glyphs_wide;
  return options;
}

// Keeps the default colours where there is no colour or the paper is already dark or black. Any
// other background, including one not classified as either, starts with light grey on black.
StartupColours StartupColoursFor(const TerminalCaps& caps) {
  if (caps.colour_mode == ColourMode::None || caps.background == Background::Dark ||
      caps.background == Background::Black) {
    return {};
  }
  return {kPcLightGrey, kPcBlack};
}

}  // namespace keldra

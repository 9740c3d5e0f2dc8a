/*
 * Turns the arguments of wphost into a HostCommand and turns mode, flip and operation values back
 * into words for the output. Both directions search the same word tables, so a word accepted on
 * the command line is also the one printed for its value. ParseCommand first settles the verb and,
 * where the verb takes one, the image; then it walks the options, whose meaning depends on that
 * verb. Errors travel as text: an empty string is success, and a message leaves the caller's
 * HostCommand as it was.
 */
#include "options.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

// The include of options.h matters here: a const at namespace scope is private to its source file
// unless an extern declaration comes first. The defaults named in the text (center, 0,0,
// wphost.bmp, apply) are set by the initialisers of HostCommand, so a changed default has to be
// changed in both places.
const char kUsage[] =
    "usage: wphost apply IMAGE [options]   make IMAGE the desktop wallpaper\n"
    "       wphost dialog IMAGE [options]  open the module's Wallpaper dialog on IMAGE from\n"
    "                                      a host window; print what it returns\n"
    "       wphost panel [IMAGE] [options] a host window that embeds the module's wallpaper\n"
    "                                      panel, with IMAGE or none; File opens another\n"
    "       wphost clear [--answer-boxes] [--wait]\n"
    "                                      the call without an image: report the wallpaper\n"
    "                                      in force and remove it\n"
    "       wphost --help\n"
    "       wphost --version               the versions of wphost and of its wallpaper.dll\n"
    "\n"
    "wphost loads wallpaper.dll from its own folder with LoadLibrary/GetProcAddress and calls\n"
    "SetWallPaper as an image-editing host would.\n"
    "\n"
    "Options of apply:\n"
    "  --mode color|center|tile|user  display mode (default center); color = the desktop\n"
    "                          colour alone, user = the image placed at --offset\n"
    "  --fit                   \"Fit in window\": scale to the screen, or in tile mode to a\n"
    "                          tile size that divides the screen\n"
    "  --flip none|h|v|hv      mirror neighbouring tiles horizontally, vertically or both\n"
    "  --offset X,Y            position of the image in user mode, screen pixels (default 0,0)\n"
    "  --name FILE             file name of the wallpaper (default wphost.bmp), in the\n"
    "                          Windows directory or, where the process cannot write there,\n"
    "                          in %LOCALAPPDATA%\\Wallpaper\n"
    "  --buffer                read IMAGE through q32File into a buffer and palette of the\n"
    "                          host and hand those over, instead of the file path\n"
    "  --op apply|dialog|dialogapply|N\n"
    "                          operation code (default apply); dialog shows the module's\n"
    "                          Wallpaper dialog, dialogapply shows it and applies after OK\n"
    "  --answer-boxes          close every message box of the module with its default\n"
    "                          button, printing its caption and text (for unattended runs)\n"
    "  --wait                  after the report, wait for Enter before ending (see Wine)\n"
    "\n"
    "Options of panel: --mode, --fit, --flip, --offset, --name and --buffer as for apply, and\n"
    "  --refuse-apply          answer the panel's question before each Apply with no\n"
    "  --status FILE           once the panel shows, write where it lies to FILE\n"
    "The panel's host window prints every message the panel sends it, and after each Apply\n"
    "the file written and the desktop settings. File > Open image (Ctrl+O) and Open into a\n"
    "host buffer (Ctrl+B) hand the panel another image (a palette image as a 24-bit buffer:\n"
    "the panel's buffer message carries no palette), Drop the image (Ctrl+D) takes it away,\n"
    "Ctrl+Q or the panel's Close button ends it.\n"
    "\n"
    "Options of dialog: those of apply but --op, which it sets itself, and\n"
    "  --apply                 apply the settings after OK (the dialog-and-apply operation)\n"
    "  --status FILE           once the dialog shows, write where it and its preview\n"
    "                          placeholder lie to FILE (for scripts that capture it)\n"
    "\n"
    "Images: IMAGE is a file that q32File reads: BMP (and DIB), PNG, JPEG, GIF, TIFF and\n"
    "ICO, by their content whatever the extension; CMYK JPEG and TIFF files come out in RGB.\n"
    "The host's object and template files (.qfo, .tpl) are read reduced to at most 128\n"
    "pixels a side. An image may be as large as q32Base holds in one buffer (1 GiB of\n"
    "pixels, at most 65535 pixels a side, e.g. 20000 x 17000 at 24 bits), as far as memory\n"
    "allows; uncompressed BMPs are read in strips, the others decoded whole.\n"
    "\n"
    "Names: the module takes text in the ANSI code page. An image whose path the code page\n"
    "cannot spell is handed over as its short 8.3 form; a path without one, and a --name\n"
    "the code page cannot spell, are refused. wphost prints UTF-8.\n"
    "\n"
    "Output: the call and its result in words, and for a failure the reason wphost finds\n"
    "(a missing file, a folder, a refused name, an image q32File cannot read), for an image\n"
    "placed wholly off the screen in user mode that the wallpaper was removed and where\n"
    "the image lies, the previous wallpaper and tiling the module reported, the settings\n"
    "in the record afterwards, the wallpaper file written, the desktop settings now, the\n"
    "host buffers alive before and after, and every error record handed to q32Comm with\n"
    "its meaning.\n"
    "\n"
    "Help: the dialog's Help button asks the help viewer for db.hlp in the module's folder,\n"
    "the help file that a real host ships; wphost has none, so the viewer says it cannot\n"
    "find it. The panel's Help button reaches wphost as WPM_HELP, which it prints.\n"
    "\n"
    "Wine: Wine draws a wallpaper only on a virtual desktop, and only while a program runs\n"
    "there; on a plain display wphost apply reports success while nothing shows it. Run\n"
    "  wine explorer /desktop=wphost,WIDTHxHEIGHT wphost.exe apply IMAGE --wait\n"
    "(or wphost.exe panel IMAGE) with the screen's size to see it.\n"
    "\n"
    "Exit status: 0 for the result 1, 1 for the result 0, 2 for the result -1;\n"
    "3 when the module or the image for --buffer cannot be loaded, a path cannot be\n"
    "handed over, or a dialog or panel would show where nobody sees it (on the private\n"
    "screen of scripts/wine-run without DISPLAY); 64 for a bad command line.\n";

namespace {

// One row of a table that is searched by word when parsing and by value when printing.
struct Word {
  const char* pszWord;
  int nValue;
};

const Word kModes[] = {{"color", WPMODE_COLORONLY},
                       {"center", WPMODE_CENTER},
                       {"tile", WPMODE_TILE},
                       {"user", WPMODE_USER}};
// FindName compares whole values and does not test single bits, so the combination of both flags
// needs its own row.
const Word kFlips[] = {{"none", 0},
                       {"h", WPFLIP_HORZ},
                       {"v", WPFLIP_VERT},
                       {"hv", WPFLIP_HORZ | WPFLIP_VERT}};
const Word kOps[] = {{"dialog", WPOP_DIALOG}, {"apply", WPOP_APPLY}, {"dialogapply", WPOP_DIALOGAPPLY}};

// Matches the exact word, case included. On a miss *pValue keeps what it held, so the caller can
// go on to try another reading of the same text, as --op does.
template <size_t N>
bool FindWord(const Word (&words)[N], const std::string& text, int* pValue) {
  for (const Word& w : words) {
    if (text == w.pszWord) {
      *pValue = w.nValue;
      return true;
    }
  }
  return false;
}

// The first row with the value wins, so two words for one value would both parse but only the
// earlier would be printed. Null means that no row has it; the callers put a word of their own in
// its place.
template <size_t N>
const char* FindName(const Word (&words)[N], int nValue) {
  for (const Word& w : words) {
    if (w.nValue == nValue) return w.pszWord;
  }
  return nullptr;
}

// A whole decimal number of 32 bits, nothing before or after it.
bool ParseInt(const std::string& text, int* pValue) {
  // strtol would skip leading blanks and accept a plus sign; a field of ours takes neither.
  if (text.empty() || text[0] == ' ' || text[0] == '\t' || text[0] == '+') return false;
  char* end = nullptr;
  // strtol sets errno on overflow but does not clear it on success, so a value left by an earlier
  // call would look like a range error.
  errno = 0;
  const long value = std::strtol(text.c_str(), &end, 10);
  // The end pointer must have reached the terminator: "12x" stops at the x, and "-" converts
  // nothing and leaves the pointer at the minus, so both are refused. Where long has 32 bits an
  // overflow shows as ERANGE; where it is wider, the comparisons with INT_MIN and INT_MAX catch
  // it.
  if (*end != '\0' || errno == ERANGE || value < INT_MIN || value > INT_MAX) return false;
  *pValue = static_cast<int>(value);
  return true;
}

// Splits at the first comma: "10,-20" gives 10 and -20, while "1,2,3" leaves "2,3" for the second
// number and fails, as do "5," and "5, 6". *pX may already be set when the second half fails.
bool ParseOffset(const std::string& text, int* pX, int* pY) {
  const size_t comma = text.find(',');
  return comma != std::string::npos && ParseInt(text.substr(0, comma), pX) &&
         ParseInt(text.substr(comma + 1), pY);
}

}  // namespace

const char* ModeName(int nMode) {
  const char* name = FindName(kModes, nMode);
  return name ? name : "unknown";
}

// Zero is a row of the table and gives "none"; "other" is for a value that equals no row.
const char* FlipName(WORD wFlip) {
  const char* name = FindName(kFlips, wFlip);
  return name ? name : "other";
}

// --op also accepts plain numbers, so a value without a word can arrive here from the command line
// and gives "other".
const char* OpName(int nOp) {
  const char* name = FindName(kOps, nOp);
  return name ? name : "other";
}

std::string ParseCommand(const std::vector<std::string>& args, HostCommand* pCommand) {
  // Everything is collected in this local, which starts with the defaults, and copied out only on
  // success; a half-parsed line never reaches the caller.
  HostCommand command;
  if (args.empty()) return "no command given";
  const std::string& verb = args[0];
  // Index of the first option; it becomes 2 when args[1] is taken as the image.
  size_t i = 1;
  if (verb == "--help" || verb == "-h" || verb == "help") {
    // Returns at once, so whatever follows the help word is not checked.
    command.kind = CommandKind::kHelp;
    *pCommand = command;
    return "";
  } else if (verb == "apply") {
    command.kind = CommandKind::kApply;
    // rfind with position 0 tests for a leading "--". "apply --fit" is thus reported as lacking an
    // image instead of taking --fit for a file name.
    if (args.size() < 2 || args[1].rfind("--", 0) == 0) return "apply needs an image file";
    command.image = args[1];
    i = 2;
  } else if (verb == "dialog") {
    command.kind = CommandKind::kDialog;
    // Replaces the default operation, WPOP_APPLY; a later --apply turns it into WPOP_DIALOGAPPLY.
    command.nOp = WPOP_DIALOG;
    if (args.size() < 2 || args[1].rfind("--", 0) == 0) return "dialog needs an image file";
    command.image = args[1];
    i = 2;
  } else if (verb == "panel") {
    command.kind = CommandKind::kPanel;
    // The image is optional here: in "panel --fit" the index stays at 1 and the loop below reads
    // --fit as an option.
    if (args.size() >= 2 && args[1].rfind("--", 0) != 0) {
      command.image = args[1];
      i = 2;
    }
  } else if (verb == "clear") {
    command.kind = CommandKind::kClear;
  } else {
    return "unknown command \"" + verb + "\"";
  }

  const bool dialog = command.kind == CommandKind::kDialog;
  const bool panel = command.kind == CommandKind::kPanel;
  // True for every verb that gets this far except clear, so it stands for taking the layout
  // options, not for the apply verb alone.
  const bool apply = command.kind == CommandKind::kApply || dialog || panel;
  // A repeated option overwrites the earlier one: "--mode tile --mode user" ends as user.
  for (; i < args.size(); ++i) {
    const std::string& opt = args[i];
    const bool hasValue = i + 1 < args.size();
    // Only a look ahead: the branches that use the value step over it with ++i. It is not tested
    // for leading dashes, so "--offset -5,3" works.
    const std::string value = hasValue ? args[i + 1] : std::string();
    int n = 0;
    if (opt == "--help") {
      // The loop goes on, so a bad option after --help is still an error. The verb flags were
      // worked out before the loop and keep their values.
      command.kind = CommandKind::kHelp;
    } else if (opt == "--answer-boxes") {
      command.bAnswerBoxes = true;
    } else if (opt == "--wait" && !panel) {
      command.bWait = true;
    } else if (!apply) {
      // The options that clear does accept have to be tested above this branch, since it refuses
      // everything else, stray words included.
      return "clear takes no option " + opt;
    } else if (opt == "--fit") {
      command.bFit = true;
    } else if (opt == "--buffer") {
      command.bBuffer = true;
    } else if (dialog && opt == "--apply") {
      command.nOp = WPOP_DIALOGAPPLY;
    } else if (dialog && opt == "--op") {
      // This and the panel's refusal below must stand before the general --op branch, which would
      // otherwise accept the option for these verbs.
      return "dialog sets the operation itself (--apply for dialog and apply)";
    } else if (panel && opt == "--refuse-apply") {
      command.bRefuseApply = true;
    } else if (panel && opt == "--op") {
      return "panel takes no option " + opt;
    } else if ((dialog || panel) && opt == "--status") {
      if (!hasValue || value.empty()) return "--status needs a file";
      ++i;
      command.statusFile = value;
    } else if (opt == "--mode" || opt == "--flip" || opt == "--offset" || opt == "--name" ||
               opt == "--op") {
      if (!hasValue) return opt + " needs a value";
      ++i;
      if (opt == "--mode") {
        if (!FindWord(kModes, value, &command.nMode)) return "unknown mode \"" + value + "\"";
      } else if (opt == "--flip") {
        if (!FindWord(kFlips, value, &n)) return "unknown flip \"" + value + "\"";
        // FindWord writes an int while wFlip is a WORD, hence the detour through n.
        command.wFlip = static_cast<WORD>(n);
      } else if (opt == "--offset") {
        if (!ParseOffset(value, &command.nOffsetX, &command.nOffsetY))
          return "offset \"" + value + "\" is not X,Y";
      } else if (opt == "--name") {
        if (value.empty()) return "--name needs a file name";
        command.name = value;
      } else if (!FindWord(kOps, value, &command.nOp) && !ParseInt(value, &command.nOp)) {
        // The table is tried first and then a number, so "--op apply" and "--op 7" both pass; text
        // that is neither ends here.
        return "unknown operation \"" + value + "\"";
      }
    } else {
      // Also reached by an option that belongs to another verb, such as --wait after panel or
      // --status after apply, and by a second file name.
      return "unknown option " + opt;
    }
  }
  *pCommand = command;
  return "";
}

// Names in every script and times on both sides of daylight-saving changes,
// listed exactly by both builds; on Windows, also where the code page is the
// system's (before Windows 10 version 1903) and on a console.
#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "test_support/failing_file_system.h"
#include "test_support/fixture.h"

namespace {

struct NamedFile {
  std::string path;
  long long size;  // each its own, to tell the rows apart
};

// Names in CJK (two outside the Basic Multilingual Plane, a surrogate pair
// each in UTF-16), Cyrillic, Arabic, Greek, Korean with a blank, Latin with
// composed and with combining accents, and emoji.
const std::vector<NamedFile> kScripts = {
    {"中文/a.txt", 1},           {"日本/深い/b.txt", 2}, {"\U00020000\U00020001.txt", 3},
    {"Привет/файл.txt", 4},      {"مرحبا.txt", 5},       {"Ελληνικά.txt", 6},
    {"한국 어.txt", 7},          {"caf\u00e9.txt", 8},   {"cafe\u0301.txt", 9},
    {"emoji\U0001F600.txt", 10}, {"ü/ö/ä/ß.txt", 11},    {"plain.txt", 12},
};

// Wine reads Unix names in the locale's character set, which the C locale's
// (the fixture's) keeps to ASCII; the port takes names as bytes in either.
const std::vector<std::string> kUtf8 = {"LC_ALL=C.UTF-8"};

void makeScripts(Tree& tree) {
  for (const NamedFile& f : kScripts) {
    tree.file(f.path, f.size);
  }
}

std::string rowsOf(const std::vector<NamedFile>& files) {
  std::string rows;
  for (const NamedFile& f : files) {
    rows += row(f.path, f.size);
  }
  return rows;
}

// A row's path and size, as the row writer lays them out.
NamedFile parsed(const std::string& line) {
  std::string head = line.substr(0, line.find('\t'));
  head.pop_back();  // the blank before the tab
  const std::size_t digits = head.find_last_not_of("0123456789") + 1;
  NamedFile f{head.substr(0, digits), std::atoll(head.c_str() + digits)};
  f.path.erase(f.path.find_last_not_of(' ') + 1);
  return f;
}

}  // namespace

TEST(Names, InEveryScriptAreListedAsTheyAre) {
  Tree tree;
  makeScripts(tree);
  const struct {
    std::string pattern;
    std::vector<NamedFile> rows;
  } cases[] = {
      {"**", kScripts},
      {"**.txt", kScripts},
      {"Привет\\*.txt", {{"Привет\\файл.txt", 4}}},
      {"日本/**", {{"日本/深い/b.txt", 2}}},
      {"ü\\ö/**", {{"ü\\ö/ä/ß.txt", 11}}},
      {"*\U0001F600*", {{"emoji\U0001F600.txt", 10}}},
      {"\U00020000*", {{"\U00020000\U00020001.txt", 3}}},
  };
  for (const auto& c : cases) {
    const Result r = runDirpeek({c.pattern}, tree.root, kUtf8);
    EXPECT_EQ(sortedLines(r.out), sortedLines(rowsOf(c.rows))) << c.pattern;
    EXPECT_EQ(r.err, "") << c.pattern;
    EXPECT_EQ(r.status, 0) << c.pattern;
  }
}

// Each stamp in the local time of its own date, in two zones, on both sides
// of their spring and autumn changes and within the hours that hold them.
// The stamps lie on both sides of every change, so that whatever the date of
// the run, an offset of the moment would show some of them an hour off. Wine
// takes TZ for the zone of the Windows program it runs, and finds the Windows
// zone (with its rules for each year) whose changes are those of TZ's.
TEST(LocalTime, EachStampTakesTheOffsetOfItsOwnDate) {
  const struct {
    std::int64_t seconds;
    long milliseconds;
    const char* berlin;
    const char* newYork;
  } stamps[] = {
      {1774745999, 500, "2026-03-29  1:59:59.500", "2026-03-28 20:59:59.500"},
      {1774746000, 0, "2026-03-29  3:00:00.000", "2026-03-28 21:00:00.000"},
      {1792888200, 0, "2026-10-25  2:30:00.000", "2026-10-24 20:30:00.000"},
      {1792889999, 999, "2026-10-25  2:59:59.999", "2026-10-24 20:59:59.999"},
      {1792890000, 0, "2026-10-25  2:00:00.000", "2026-10-24 21:00:00.000"},
      {1782907200, 250, "2026-07-01 14:00:00.250", "2026-07-01  8:00:00.250"},
      {1768478400, 0, "2026-01-15 13:00:00.000", "2026-01-15  7:00:00.000"},
      {1772953199, 500, "2026-03-08  7:59:59.500", "2026-03-08  1:59:59.500"},
      {1772953200, 0, "2026-03-08  8:00:00.000", "2026-03-08  3:00:00.000"},
      {1793511000, 0, "2026-11-01  6:30:00.000", "2026-11-01  1:30:00.000"},
      {1793512799, 999, "2026-11-01  6:59:59.999", "2026-11-01  1:59:59.999"},
      {1793512800, 0, "2026-11-01  7:00:00.000", "2026-11-01  1:00:00.000"},
      {1743296400, 0, "2025-03-30  3:00:00.000", "2025-03-29 21:00:00.000"},
      {1761440399, 0, "2025-10-26  2:59:59.000", "2025-10-25 20:59:59.000"},
  };
  Tree tree;
  std::string berlin;
  std::string newYork;
  int i = 0;
  for (const auto& s : stamps) {
    std::string name = "s";
    name += std::to_string(i++);
    tree.file(name, 1, s.seconds, s.milliseconds * 1000000);
    berlin += row(name, 1, s.berlin);
    newYork += row(name, 1, s.newYork);
  }
  const Result inBerlin = runDirpeek({"s*"}, tree.root, {"TZ=Europe/Berlin"});
  EXPECT_EQ(sortedLines(inBerlin.out), sortedLines(berlin));
  EXPECT_EQ(inBerlin.status, 0);
  const Result inNewYork = runDirpeek({"s*"}, tree.root, {"TZ=America/New_York"});
  EXPECT_EQ(sortedLines(inNewYork.out), sortedLines(newYork));
  EXPECT_EQ(inNewYork.status, 0);
}

// FAT keeps local time, which Windows makes UTC with the zone's bias of the
// moment it reads a stamp: every stamp on such a volume takes that bias back,
// a January and a July photo on a camera card the same offset, while those on
// another volume each keep their own. Entered through a link, a directory
// takes the offset of the volume the link leads to.
//
// Wine tells a drive's file system from the device that the prefix's `x::`
// link names, here a FAT32 image kept in the drive's own directory, and only
// for the drives there are when its server starts: the test has a prefix of
// its own, hidden in its tree, and stops its server at the end.
TEST(LocalTime, StampsOnAFatVolumeTakeTheZonesBiasOfTheMoment) {
  if (!target().windows) {
    GTEST_SKIP() << "the port's volumes all keep UTC";
  }
  Tree tree;
  tree.directory("card");
  const std::string image = tree.at("card/volume.img");
  ASSERT_EQ(std::system(("mkfs.fat -C -F 32 '" + image + "' 40000 >/dev/null 2>&1").c_str()), 0)
      << "mkfs.fat (dosfstools, scripts/install-deps.sh) could not make a FAT32 image";
  // The prefix is made first, with its drives c: and z:, then given x:, and
  // its server started again to see it.
  const std::string prefix = tree.at(".wine");
  const std::string wine = "WINEPREFIX='" + prefix + "' '" + target().runner.front() + "'";
  struct Stop {
    std::string command;
    ~Stop() {
      // Nothing to do where it fails: the scratch tree goes all the same.
      if (std::system(command.c_str()) != 0) {
      }
    }
  } stop{wine + " --stop"};
  ASSERT_EQ(std::system((wine + " --start").c_str()), 0);
  ASSERT_EQ(std::system((wine + " --stop").c_str()), 0);
  std::filesystem::create_symlink(tree.at("card"), prefix + "/dosdevices/x:");
  std::filesystem::create_symlink(image, prefix + "/dosdevices/x::");
  ASSERT_EQ(std::system((wine + " --start").c_str()), 0);

  constexpr std::int64_t kJanuary = 1768478400;  // 2026-01-15 12:00 UTC
  constexpr std::int64_t kJuly = 1782907200;     // 2026-07-01 12:00 UTC
  for (const char* directory : {"card/", "card/sub/", "disk/"}) {
    tree.file(std::string(directory) + "jan.jpg", 1, kJanuary, 0);
    tree.file(std::string(directory) + "jul.jpg", 7, kJuly, 0);
  }
  tree.symlink("disk/card", "../card");
  tree.symlink("card/disk", "../disk");

  // Berlin's offset now, and each stamp's own.
  setenv("TZ", "Europe/Berlin", 1);
  tzset();
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  const long bias = local.tm_gmtoff / 3600;
  unsetenv("TZ");
  tzset();
  const auto atHour = [](const char* date, long hour) {
    return std::string(date) + (hour < 10 ? "  " : " ") + std::to_string(hour) + ":00:00.000";
  };
  const std::string janOwn = atHour("2026-01-15", 13);
  const std::string julOwn = atHour("2026-07-01", 14);
  const std::string janMoment = atHour("2026-01-15", 12 + bias);
  const std::string julMoment = atHour("2026-07-01", 12 + bias);
  const std::vector<std::string> berlin = {"TZ=Europe/Berlin", "WINEPREFIX=" + prefix};

  const Result onCard = runDirpeek({"X:\\**.jpg"}, tree.root, berlin);
  EXPECT_EQ(sortedLines(onCard.out),
            sortedLines(row("X:\\jan.jpg", 1, janMoment) + row("X:\\jul.jpg", 7, julMoment) +
                        row("X:\\sub/jan.jpg", 1, janMoment) +
                        row("X:\\sub/jul.jpg", 7, julMoment) +
                        row("X:\\disk/jan.jpg", 1, janOwn) + row("X:\\disk/jul.jpg", 7, julOwn)));
  EXPECT_EQ(onCard.err, "");
  EXPECT_EQ(onCard.status, 0);

  const Result onDisk = runDirpeek({"disk\\**.jpg"}, tree.root, berlin);
  EXPECT_EQ(sortedLines(onDisk.out),
            sortedLines(row("disk\\jan.jpg", 1, janOwn) + row("disk\\jul.jpg", 7, julOwn) +
                        row("disk\\card/jan.jpg", 1, janMoment) +
                        row("disk\\card/jul.jpg", 7, julMoment) +
                        row("disk\\card/sub/jan.jpg", 1, janMoment) +
                        row("disk\\card/sub/jul.jpg", 7, julMoment)));
  EXPECT_EQ(onDisk.err, "");
  EXPECT_EQ(onDisk.status, 0);

  // The files of a FAT volume's directory named in the pattern, on a
  // single level.
  const Result inSub = runDirpeek({"x:\\sub\\*"}, tree.root, berlin);
  EXPECT_EQ(sortedLines(inSub.out), sortedLines(row("x:\\sub\\jan.jpg", 1, janMoment) +
                                                row("x:\\sub\\jul.jpg", 7, julMoment)));
}

// A name of 100 'é' takes 204 bytes in UTF-8 and 104 in code page 1252: after
// 80 bytes of directory part its path fits in the latter and not in the
// former, and is then left out, not cut.
TEST(LongPaths, ANameWhosePathDoesNotFitInUtf8IsLeftOutWhereALegacyCodePageWouldFitIt) {
  Tree tree;
  std::string accents;
  for (int i = 0; i < 100; ++i) {
    accents += "\u00e9";
  }
  tree.file(accents + ".txt", 1);
  tree.file("ok.txt", 2);
  const std::string dots = repeat("./", 40);
  const Result r = runDirpeek({dots + "*.txt"}, tree.root, kUtf8);
  EXPECT_EQ(r.out, row(dots + "ok.txt", 2));
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  if (target().systemCodePageProgram.empty()) {
    return;
  }
  // Wine's code page for C.UTF-8 is 1252, which holds 'é' as 0xE9.
  const Result legacy = runSystemCodePageDirpeek({dots + "*.txt"}, tree.root, kUtf8);
  EXPECT_EQ(sortedLines(legacy.out),
            sortedLines(row(dots + repeat("\xe9", 100) + ".txt", 1) + row(dots + "ok.txt", 2)));
  EXPECT_EQ(legacy.status, 0);
}

// Where Windows ignores the manifest's code page, names that the system's
// code page holds are listed in it, and the rest under their short names,
// never under a '?' or a look-alike: every file once, under a path that
// reaches it again. Wine takes the code page from the locale.
TEST(SystemCodePage, ListsEveryFileUnderAPathThatReachesIt) {
  if (target().systemCodePageProgram.empty()) {
    GTEST_SKIP() << "needs --system-code-page-program";
  }
  Tree tree;
  makeScripts(tree);
  // Wine's code page is that of the locale's language; its character set
  // must be UTF-8, for the Unix names.
  const struct {
    const char* locale;
    std::vector<NamedFile> exact;  // listed under these paths, in the code page
  } codePages[] = {
      {"C.UTF-8", {{"caf\xe9.txt", 8}, {"\xfc/\xf6/\xe4/\xdf.txt", 11}, {"plain.txt", 12}}},
      {"ru_RU.UTF-8", {{"\xcf\xf0\xe8\xe2\xe5\xf2/\xf4\xe0\xe9\xeb.txt", 4}, {"plain.txt", 12}}},
  };
  for (const auto& codePage : codePages) {
    SCOPED_TRACE(codePage.locale);
    if (std::setlocale(LC_CTYPE, codePage.locale) == nullptr) {
      ADD_FAILURE() << "no locale " << codePage.locale << " (localedef)";
      continue;
    }
    std::setlocale(LC_CTYPE, "C");
    const std::vector<std::string> locale = {std::string("LC_ALL=") + codePage.locale};
    const Result r = runSystemCodePageDirpeek({"**"}, tree.root, locale);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    std::vector<std::string> paths;
    std::multiset<long long> sizes;
    for (const std::string& line : lines(r.out)) {
      const NamedFile f = parsed(line);
      EXPECT_EQ(f.path.find('?'), std::string::npos) << f.path;
      sizes.insert(f.size);
      // A command line reaches the program through Wine in UTF-8, as typed.
      std::string typed = f.path;
      for (const NamedFile& exact : codePage.exact) {
        if (exact.size == f.size) {
          EXPECT_EQ(f.path, exact.path);
          typed = kScripts[static_cast<std::size_t>(f.size - 1)].path;
        }
      }
      paths.push_back(typed);
    }
    std::multiset<long long> all;
    for (const NamedFile& f : kScripts) {
      all.insert(f.size);
    }
    EXPECT_EQ(sizes, all);
    // Each path, as a pattern, lists its file again.
    const Result again = runSystemCodePageDirpeek(paths, tree.root, locale);
    EXPECT_EQ(again.out, r.out);
    EXPECT_EQ(again.status, 0);
  }
}

namespace {

// A shell's word for `text`, quoted.
std::string quoted(const std::string& text) {
  std::string word = "'";
  for (const char c : text) {
    word += c == '\'' ? std::string("'\\''") : std::string(1, c);
  }
  return word + "'";
}

// The command line that runs the program under test, pinned to one CPU as
// the run is (taskset), followed by `args`, already quoted.
std::string programCommand(const std::string& args) {
  std::string command;
  if (target().oneCpu) {
    cpu_set_t allowed;
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
      for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &allowed)) {
          command = "taskset -c " + std::to_string(cpu) + " ";
          break;
        }
      }
    }
  }
  for (const std::string& word : target().runner) {
    command += quoted(std::filesystem::absolute(word)) + " ";
  }
  return command + quoted(std::filesystem::absolute(target().program)) + " " + args + "\n";
}

// `text` with its controls but the line ends written out, for a message.
std::string visible(const std::string& text) {
  std::string shown;
  for (const char c : text) {
    if ((static_cast<unsigned char>(c) < 0x20 && c != '\n') || c == '\x7f') {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", static_cast<unsigned char>(c));
      shown += escaped;
    } else {
      shown += c;
    }
  }
  return shown;
}

// What a terminal showed of a script run in it: a tmux pane of its own, read
// back with capture-pane, from the start of its history.
struct Pane {
  std::string text;     // as shown, after a line end, lines joined where the pane broke them
  std::string escapes;  // the same with the escape sequences of its colours
  std::string bell;     // "1" where the script rang the bell
};

Pane runInTerminal(const std::string& directory, const std::string& commands) {
  Pane pane;
  if (std::system("tmux -V >/dev/null 2>&1") != 0) {
    ADD_FAILURE() << "no tmux";
    return pane;
  }
  char scratchName[] = "/tmp/dirpeek-console-XXXXXX";
  const std::string scratch = mkdtemp(scratchName);
  const std::string script = scratch + "/run.sh";
  {
    std::ofstream out(script);
    out << "cd " << quoted(directory) << "\n"
        << "export TZ=UTC LC_ALL=C.UTF-8\n"
        << commands << "touch '" << scratch << "/done'\n"
        << "sleep 600\n";
  }
  const std::string tmux = "tmux -u -S '" + scratch + "/socket' ";
  EXPECT_EQ(std::system((tmux + "new-session -d -x 200 -y 50 'bash " + script + "'").c_str()), 0);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (!std::filesystem::exists(scratch + "/done") &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  EXPECT_EQ(std::system((tmux + "capture-pane -p -J -S - > '" + scratch + "/pane'").c_str()), 0);
  EXPECT_EQ(std::system((tmux + "capture-pane -p -J -e -S - > '" + scratch + "/escapes'").c_str()),
            0);
  EXPECT_EQ(
      std::system((tmux + "display -p '#{window_bell_flag}' > '" + scratch + "/bell'").c_str()), 0);
  EXPECT_EQ(std::system((tmux + "kill-server").c_str()), 0);
  const auto read = [&](const char* name) {
    std::ifstream in(scratch + "/" + name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  };
  // Appended rather than built with '+', which GCC 12 at -O3 takes for an
  // overlapping copy.
  pane.text = std::string("\n").append(read("pane"));
  pane.escapes = read("escapes");
  pane.bell = read("bell");
  std::filesystem::remove_all(scratch);
  return pane;
}

}  // namespace

// In a console, names show as they are, whatever the console's code page:
// the rows and a message on standard error.
TEST(Console, ShowsEveryNameAsItIs) {
  if (!target().windows) {
    GTEST_SKIP() << "the console's own conversion";
  }
  Tree tree;
  makeScripts(tree);
  // Longer than the program converts at a time, in characters of two bytes.
  const std::string option = "-Привет" + repeat("ж", 700);
  const std::string pane =
      runInTerminal(tree.root, programCommand("'**'") + programCommand(quoted(option))).text;

  // Wine's console shows each half of a surrogate pair as U+FFFD, though
  // WriteConsoleW is given the pair whole.
  const auto shown = [](std::string path) {
    for (const std::string pair : {"\U00020000", "\U00020001", "\U0001F600"}) {
      for (std::size_t at; (at = path.find(pair)) != std::string::npos;) {
        path.replace(at, pair.size(), "\uFFFD\uFFFD");
      }
    }
    return path;
  };
  const std::vector<std::string> paneLines = lines(pane);
  for (const NamedFile& f : kScripts) {
    const std::string begins = shown(f.path) + " ";
    EXPECT_TRUE(std::any_of(paneLines.begin(), paneLines.end(),
                            [&](const std::string& line) { return line.rfind(begins, 0) == 0; }))
        << f.path << " in\n"
        << pane;
  }
  // Wine's console breaks a line at the pane's width itself.
  std::string joined = pane;
  joined.erase(std::remove(joined.begin(), joined.end(), '\n'), joined.end());
  EXPECT_NE(joined.find("bad option '" + option + "'"), std::string::npos) << pane;
}

// The system's words for an error, in the user's language, show in a
// console as they are, written as UTF-16 as every message is. A device named
// as a directory: in a console Wine gives \\.\NUL\ ERROR_INVALID_PARAMETER
// (87), as it does elsewhere, where \\.\CON\ changes its error.
TEST(Console, ShowsTheSystemsWordsForAnErrorAsTheyAre) {
  if (!target().windows) {
    GTEST_SKIP() << "the port gives only the errors its table holds";
  }
  Tree tree;
  const std::string pane =
      runInTerminal(tree.root, "LC_ALL=ru_RU.UTF-8 " + programCommand(quoted("\\\\.\\NUL\\*")))
          .text;
  EXPECT_NE(pane.find("\ndirpeek: cannot read '\\\\.\\NUL\\': Неверный параметр (error 87)\n"),
            std::string::npos)
      << pane;
}

// On a terminal, a name's controls, C1 controls and bytes that are no
// character show as '?' and do nothing to the terminal: no colour, no bell, no
// row broken or overwritten; every path is padded to 32 of the terminal's
// columns, so that the rows line up in any script, those read ahead on other
// threads too; and so is a bad option on standard error. To a file, the rows
// keep every byte.
TEST(Terminal, ShowsEveryNameSafelyAndInLine) {
  struct Listed {
    std::string path;   // as the walk finds it: Wine reads the byte 0xFF as U+FFFD
    std::string shown;  // as the terminal shows it
    std::size_t columns;
    long long size;
  };
  const std::string badByte = target().windows ? "\uFFFD" : "\xff";
  std::vector<Listed> listed = {
      {"red\x1b[31m.txt", "red?[31m.txt", 12, 1},
      {"cr\rhidden.txt", "cr?hidden.txt", 13, 2},
      {"lf\nsplit.txt", "lf?split.txt", 12, 3},
      {"bel\a.txt", "bel?.txt", 8, 4},
      {"c1\u009b31m.txt", "c1?31m.txt", 10, 5},
      {"日本語のファイル.txt", "日本語のファイル.txt", 20, 6},
      {"cafe\u0301.txt", "cafe\u0301.txt", 8, 7},
      {"bad" + badByte + ".txt", target().windows ? "bad\uFFFD.txt" : "bad?.txt", 8, 8},
      {"plain.txt", "plain.txt", 9, 9},
  };
  Tree tree;
  for (const Listed& f : listed) {
    tree.file(f.path == "bad\uFFFD.txt" ? "bad\xff.txt" : f.path, f.size);
  }
  // Enough directories for the walk to read ahead.
  for (int i = 0; i < 40; ++i) {
    const std::string d = "deep/d" + std::to_string(i) + "/";
    tree.file(d + "esc\x1b[0;41m.txt", 100 + i);
    listed.push_back({d + "esc\x1b[0;41m.txt", d + "esc?[0;41m.txt", d.size() + 14, 100 + i});
  }
  // Longer than the program shows at a time, in characters of two bytes that
  // the first piece's end falls within.
  const std::string longer = std::string("y").append(repeat("ж", 700));
  const Pane pane =
      runInTerminal(tree.root, programCommand("'**'") + programCommand("'**' > .rows") +
                                   programCommand("$'-x\\e[31m\\a'" + longer) + "echo\necho end\n");

  // Each row whole on a line of its own, its size after 32 columns, and its
  // time at the next tab stop as the terminal counts its columns (Wine's
  // console counts a combining mark as a column of its own there).
  const std::string shownPane = visible(pane.text);
  std::vector<std::string> missing;
  for (const Listed& f : listed) {
    char size[16];
    std::snprintf(size, sizeof size, " %10lld ", f.size);
    const bool tabAsCounted = !(target().windows && f.path.find("\u0301") != std::string::npos);
    const std::string line = "\n" + f.shown + std::string(32 - f.columns, ' ') + size +
                             (tabAsCounted ? "    " : "   ") + kDefaultTime + "\n";
    if (pane.text.find(line) == std::string::npos) {
      missing.push_back(visible(f.shown));
    }
  }
  EXPECT_TRUE(missing.empty()) << missing.size() << " rows not in the pane, the first "
                               << missing[0] << ", in:\n"
                               << shownPane;
  std::size_t rows = 0;
  for (std::size_t at = 0; (at = pane.text.find(kDefaultTime, at)) != std::string::npos; ++at) {
    ++rows;
  }
  EXPECT_EQ(rows, listed.size()) << shownPane;
  // Wine's console breaks a line at the pane's width itself.
  std::string joined = pane.text;
  joined.erase(std::remove(joined.begin(), joined.end(), '\n'), joined.end());
  EXPECT_NE(joined.find("bad option '-x?[31m?" + longer + "'end"), std::string::npos) << shownPane;
  EXPECT_EQ(pane.escapes.find('\x1b'), std::string::npos) << "the terminal took a colour:\n"
                                                          << visible(pane.escapes);
  EXPECT_EQ(pane.bell, "0\n") << "the terminal rang";

  std::ifstream in(tree.at(".rows"), std::ios::binary);
  std::stringstream written;
  written << in.rdbuf();
  std::string expected;
  for (const Listed& f : listed) {
    expected += row(f.path, f.size);
  }
  if (target().windows) {
    // The stream's text mode writes a name's line feed as CR LF too.
    for (std::size_t at = 0; (at = expected.find("lf\nsplit", at)) != std::string::npos;) {
      expected.replace(at, std::strlen("lf\nsplit"), "lf\r\nsplit");
    }
  }
  EXPECT_EQ(sortedLines(written.str()), sortedLines(expected));
}

// Where only one of the standard streams is a terminal, each is written as
// what it is: the rows as standard output, the messages, a directory that
// could not be read and a bad option, as standard error. The names hold an
// ESC, which a terminal shows as '?' and a file keeps; the directory that
// cannot be read is on a file system of the test's own that fails.
TEST(Terminal, EachStreamShowsNamesAsItselfIsATerminalOrNot) {
  if (target().windows) {
    GTEST_SKIP() << "Wine turns the file system's errors into its own";
  }
  Tree tree;
  const std::string mount = "m\x1b[31m";
  tree.directory(mount);
  const FailingFileSystem failing(tree.at(mount));
  if (const char* why = failing.whyNot()) {
    if (FailingFileSystem::required()) {
      FAIL() << why << ", and DIRPEEK_REQUIRE_FUSE is set";
    }
    GTEST_SKIP() << why;
  }
  const std::string shown = "m?[31m";
  const std::string told = "': I/O device error\n";
  const struct {
    const char* name;
    RunOptions::Terminal terminal;
    std::string rows;
    std::string message;
    std::string badOption;
  } cases[] = {
      {"rows on a terminal, messages to a file", RunOptions::Terminal::Output,
       row(shown + "/good/g.txt", 2), "dirpeek: cannot read '" + mount + "/dead/" + told,
       "bad option '-x\x1b'"},
      {"rows to a file, messages on a terminal", RunOptions::Terminal::Errors,
       row(mount + "/good/g.txt", 2), "dirpeek: cannot read '" + shown + "/dead/" + told,
       "bad option '-x?'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RunOptions options;
    options.terminal = c.terminal;
    const Result r = runDirpeek({mount + "/good/*", mount + "/dead/*"}, tree.root, options);
    EXPECT_EQ(r.out, c.rows);
    EXPECT_EQ(r.err, c.message);
    EXPECT_EQ(r.status, 2);
    const Result bad = runDirpeek({"-x\x1b"}, tree.root, options);
    EXPECT_EQ(bad.err, c.badOption);
    EXPECT_EQ(bad.status, 1);
  }
}

/*
 * Pins down how an update check reads a manifest, decides on an offer, limits how often it asks,
 * and picks addresses and file names. In the order of use, manifest text becomes an
 * UpdateManifest, its digest is reduced to bare hex digits, and DecideUpdate weighs it against the
 * installed digest. The address tests then cover what may be fetched, and the download tests cover
 * the name the file gets. Times and digests are passed in as arguments, and the tests share only
 * two constants, so they can run in any order.
 */
#include "update/update_rules.h"

#include <gtest/gtest.h>

namespace {

// Exactly 64 upper-case digits, the form NormalizeHex returns. The loop that builds the colon form
// counts on that length.
constexpr char kSha[] = "9F86D081884C7D659A2FEAA0C55AD015A3BF4F1B2B0B822CD15D6C15B0F00A08";
// One day in 100 ns ticks: 86,400 seconds times 10,000,000 ticks.
constexpr uint64_t kDay = 864000000000ull;

}  // namespace

// A field whose key never appears stays empty, and the last line counts even without a line feed,
// as "notes=n" shows. Keys and values are taken as they stand, with no trimming and no case
// folding.
TEST(UpdateManifest, LinesKeysAndValuesFollowTheFormat) {
  struct Case {
    const char* body;
    // Filled by position as version, url, sha256, notes. All four are texts, so reordering the
    // struct's fields would still compile but change what each row means.
    UpdateManifest expected;
  } cases[] = {
      {"version=2.0\nurl=https://h/a.exe\nsha256=ab\nnotes=n", {"2.0", "https://h/a.exe", "ab", "n"}},
      {"version=2.0\r\nurl=https://h/a.exe\r\n", {"2.0", "https://h/a.exe", "", ""}},
      {"version=1\nversion=2\n", {"2", "", "", ""}},             // the last one wins
      {"notes=a=b==\n", {"", "", "", "a=b=="}},                  // the first "=" splits
      {"=version=1\nversion\nVersion=3\n", {"", "", "", ""}},   // no key, no "=", wrong case
      {"version = 1.2\nurl =x\n", {"", "", "", ""}},            // blanks belong to the key
      {"version= 1.2 \n", {" 1.2 ", "", "", ""}},                // ... and to the value
      {"\xEF\xBB\xBFversion=2.0\nurl=u\n", {"", "u", "", ""}},  // a byte-order mark hides the first key
      {"version=2.0\r\r\n", {"2.0\r", "", "", ""}},              // only one CR is a line end
      {"", {"", "", "", ""}},
  };
  for (const Case& c : cases) {
    UpdateManifest m = ParseManifest(c.body);
    EXPECT_EQ(m.version, c.expected.version) << c.body;
    EXPECT_EQ(m.url, c.expected.url) << c.body;
    EXPECT_EQ(m.sha256, c.expected.sha256) << c.body;
    EXPECT_EQ(m.notes, c.expected.notes) << c.body;
  }
}

TEST(UpdateManifest, NormalizeHexKeepsOnlyDigitsUpperCased) {
  EXPECT_EQ(NormalizeHex("9f:86 d0-81\t"), "9F86D081");
  EXPECT_EQ(NormalizeHex("xyz-G"), "");
  // The wide overload must test for ASCII ranges: U+0661 is a digit in Unicode, yet it is dropped
  // here along with the accented letter.
  EXPECT_EQ(NormalizeHex(L"aB:cD\u00E9\u0661"), "ABCD");  // letters beyond ASCII are not digits
}

TEST(UpdateManifest, HexDigestIsUpperCaseInByteOrder) {
  // The 28 bytes not listed are zero, which gives the 56 zeros expected after the first eight
  // digits.
  uint8_t digest[32] = {0x00, 0x0F, 0xA5, 0xFF};
  EXPECT_EQ(HexDigest(digest), "000FA5FF" + std::string(56, '0'));
}

// A missing version or a URL that is not https makes the manifest unreachable, even with a full
// digest. After that the count of hex digits decides: none means up to date, 64 are compared with
// the installed digest, and another count is refused. "::" holds no digits, so it counts as none.
TEST(UpdateDecision, ShaDecidesAndManifestNeedsVersionAndHttpsUrl) {
  const std::string url = "https://localhost/Quillet-setup.exe";
  std::string colons;
  // Puts a colon between pairs but not after the last: at i = 62, i + 2 is 64 and nothing is
  // added. The result has 32 pairs and 31 colons.
  for (size_t i = 0; i < 64; i += 2) colons += std::string(kSha + i, 2) + (i + 2 < 64 ? ":" : "");
  std::string lower = NormalizeHex(kSha);
  // std::tolower needs a value that fits an unsigned char; hex digits are ASCII, so a plain char
  // will do here.
  for (char& ch : lower) ch = static_cast<char>(std::tolower(ch));
  struct Case {
    UpdateManifest manifest;
    std::string installed;
    UpdateOutcome outcome;
  } cases[] = {
      {{"2.0", url, kSha, ""}, kSha, UpdateOutcome::kUpToDate},
      {{"2.0", url, colons, ""}, kSha, UpdateOutcome::kUpToDate},
      {{"2.0", url, lower, ""}, kSha, UpdateOutcome::kUpToDate},
      {{"2.0", url, "", ""}, kSha, UpdateOutcome::kUpToDate},        // no sha256: always up to date
      {{"9.9", url, "::", ""}, "", UpdateOutcome::kUpToDate},
      {{"2.0", url, kSha, ""}, "", UpdateOutcome::kUpdateAvailable},  // no installer registered
      {{"0.0.1", url, std::string(64, 'a'), ""}, kSha, UpdateOutcome::kUpdateAvailable},  // versions are never compared
      // Only exactly 64 digits can ever match a download: anything else is no offer at all.
      {{"2.0", url, "AB", ""}, kSha, UpdateOutcome::kUnreachable},
      {{"2.0", url, "abc", ""}, "", UpdateOutcome::kUnreachable},
      {{"2.0", url, std::string("sha256:") + kSha, ""}, "", UpdateOutcome::kUnreachable},  // "a256" adds 4 digits
      {{"2.0", url, std::string(kSha) + "0", ""}, "", UpdateOutcome::kUnreachable},
      {{"2.0", url, std::string(kSha).substr(1), ""}, "", UpdateOutcome::kUnreachable},
      {{"2.0", url, "SHA-256 " + std::string(kSha), ""}, "", UpdateOutcome::kUnreachable},
      {{"", url, kSha, ""}, "", UpdateOutcome::kUnreachable},
      {{"2.0", "", kSha, ""}, "", UpdateOutcome::kUnreachable},
      {{"2.0", "http://localhost/Quillet-setup.exe", "AB", ""}, "", UpdateOutcome::kUnreachable},
      {{"2.0", "ftp://localhost/Quillet-setup.exe", "AB", ""}, "", UpdateOutcome::kUnreachable},
  };
  for (const Case& c : cases) {
    UpdateDecision d = DecideUpdate(c.manifest, c.installed);
    EXPECT_EQ(d.outcome, c.outcome) << c.manifest.version << " " << c.manifest.url << " " << c.manifest.sha256;
    // An offer carries the digest in normalized form, so 64 times "a" in the manifest comes back
    // as 64 times "A".
    if (d.outcome == UpdateOutcome::kUpdateAvailable) EXPECT_EQ(d.sha256, NormalizeHex(c.manifest.sha256));
  }
}

// The day is half open: a check is skipped from the last one up to one tick before a full day. A
// last time of 0 means never, so {0, 5} is not skipped although only 5 ticks lie between.
TEST(UpdateThrottle, SkipsOnlyWithinOneDayAfterTheLastCheck) {
  const uint64_t last = 133000000000000000ull;
  struct Case {
    uint64_t last, now;
    bool skips;
  } cases[] = {
      {last, last, true},
      {last, last + 3600ull * 10000000, true},   // an hour later, same day
      {last, last + kDay - 1, true},             // one day minus 100 ns
      {last, last + kDay, false},
      {last, last - 1, false},                   // clock set back before the last check
      {0, 5, false},                              // never checked
      {last, UINT64_MAX, false},
  };
  // The difference is unsigned, so the row with the clock set back reports a huge number on
  // failure instead of -1.
  for (const Case& c : cases) EXPECT_EQ(ThrottleSkips(c.last, c.now), c.skips) << c.now - c.last;
}

// Without a port, or with a bare colon, https gets 443. User name and password are dropped from
// the host, the brackets of an IPv6 address stay, and a missing path becomes "/".
TEST(UpdateAddress, SplitsSchemeHostPortAndPath) {
  struct Case {
    const wchar_t* address;
    bool secure;
    const wchar_t* host;
    uint16_t port;
    const wchar_t* path;
  } cases[] = {
      {L"https://localhost/update/quillet.txt", true, L"localhost", 443, L"/update/quillet.txt"},
      {L"HTTPS://localhost:8443/a", true, L"localhost", 8443, L"/a"},
      {L"http://example.com:8080/x/y.txt", false, L"example.com", 8080, L"/x/y.txt"},
      {L"https://example.com", true, L"example.com", 443, L"/"},
      {L"https://example.com:", true, L"example.com", 443, L"/"},
      {L"https://example.com/m.txt?token=1#top", true, L"example.com", 443, L"/m.txt"},  // the query is not sent
      {L"https://example.com?x=/y", true, L"example.com", 443, L"/"},
      {L"https://user:pw@example.com:444/p", true, L"example.com", 444, L"/p"},
      {L"https://[::1]:8443/p", true, L"[::1]", 8443, L"/p"},
  };
  for (const Case& c : cases) {
    auto split = SplitAddress(c.address);
    // Ends the test at the first address that fails to split, because the lines below dereference
    // the result.
    ASSERT_TRUE(split) << c.address;
    EXPECT_EQ(split->secure, c.secure) << c.address;
    EXPECT_EQ(split->host, c.host) << c.address;
    EXPECT_EQ(split->port, c.port) << c.address;
    EXPECT_EQ(split->path, c.path) << c.address;
  }
}

TEST(UpdateAddress, RefusesWhatCannotBeFetched) {
  const std::wstring host255(255, L'h'), host256(256, L'h');
  EXPECT_TRUE(SplitAddress(L"https://" + host255 + L"/p"));
  // The limit counts the leading slash: "/" and 1022 letters make a path of 1023, which passes,
  // while one letter more is refused below.
  EXPECT_TRUE(SplitAddress(L"https://h/" + std::wstring(1022, L'p')));
  // Each entry is a std::wstring because a braced list in a range-for needs one common type. The
  // ports cover zero, one above the 16-bit range, and a stray letter.
  for (std::wstring bad : {L"https://" + host256 + L"/p", L"https://h/" + std::wstring(1023, L'p'),
                           std::wstring(L"localhost/update"), std::wstring(L"ftp://h/p"), std::wstring(L"https:///p"),
                           std::wstring(L"https://h:0/"), std::wstring(L"https://h:65536/"),
                           std::wstring(L"https://h:8x/"), std::wstring(L"")})
    EXPECT_FALSE(SplitAddress(bad)) << bad.substr(0, 40);
}

// SplitAddress also accepts http, as a row above shows, so the https rule rests on these two
// functions.
TEST(UpdateAddress, OnlyHttpsIsFetched) {
  EXPECT_TRUE(SplitFetchAddress(L"https://localhost:8443/m.txt"));
  EXPECT_FALSE(SplitFetchAddress(L"http://localhost:8080/m.txt"));
  EXPECT_TRUE(FetchStaysSecure(L"https://other.example/m.txt"));
  EXPECT_FALSE(FetchStaysSecure(L"http://localhost/m.txt"));
  EXPECT_FALSE(FetchStaysSecure(L""));
}

// The name is what follows the last slash or backslash, and a query is not cut off first. A name
// that breaks a rule is replaced whole by the default, never repaired. For device names the part
// before the first dot counts, so "Aux.setup.exe" is refused.
TEST(UpdateDownload, FileNameIsTakenOnlyWhenPlainAndAnExe) {
  struct Case {
    const wchar_t* address;
    const wchar_t* name;
  } cases[] = {
      {L"https://h/dl/Quillet-setup-2.0.exe", L"Quillet-setup-2.0.exe"},
      {L"https://h/dl\\Setup.EXE", L"Setup.EXE"},
      {L"https://h/dl/", L"Quillet-setup.exe"},
      {L"https://h/dl/setup.exe?sig=1", L"Quillet-setup.exe"},
      {L"https://h/dl/..exe", L"Quillet-setup.exe"},
      {L"https://h/dl/a..b.exe", L"Quillet-setup.exe"},
      {L"https://h/dl/c:evil.exe", L"Quillet-setup.exe"},
      {L"https://h/dl/a|b.exe", L"Quillet-setup.exe"},
      {L"https://h/dl/a\tb.exe", L"Quillet-setup.exe"},
      {L"https://h/dl/setup.msi", L"Quillet-setup.exe"},
      {L"https://h/dl/.exe", L"Quillet-setup.exe"},
      {L"https://h/dl/setup.exe.txt", L"Quillet-setup.exe"},
      // Device names, whatever their case and extension, open a device instead of a file.
      {L"https://h/dl/COM1.exe", L"Quillet-setup.exe"},
      {L"https://h/dl/NUL.exe", L"Quillet-setup.exe"},
      {L"https://h/dl/con.EXE", L"Quillet-setup.exe"},
      {L"https://h/dl/Aux.setup.exe", L"Quillet-setup.exe"},
      {L"https://h/dl/prn.exe", L"Quillet-setup.exe"},
      {L"https://h/dl/lpt0.exe", L"Quillet-setup.exe"},
      {L"https://h/dl/LPT9.exe", L"Quillet-setup.exe"},
      {L"https://h/dl/conin$.exe", L"Quillet-setup.exe"},
      {L"https://h/dl/CONOUT$.exe", L"Quillet-setup.exe"},
      {L"https://h/dl/COM10.exe", L"COM10.exe"},  // only one digit makes a device
      {L"https://h/dl/console.exe", L"console.exe"},
      {L"https://h/dl/NULL.exe", L"NULL.exe"},
      {L"https://h/dl/Quillet-COM1.exe", L"Quillet-COM1.exe"},
  };
  for (const Case& c : cases) EXPECT_EQ(DownloadFileName(c.address), c.name) << c.address;
  // The two names must differ so that an unfinished download cannot be taken for the complete
  // file.
  EXPECT_NE(PartialDownloadName(L"Quillet-setup.exe"), L"Quillet-setup.exe");
}

TEST(UpdateManifest, Utf8TextsBecomeWide) {
  EXPECT_EQ(WideFromUtf8("2.0 \xE7\x89\x88"), L"2.0 \u7248");
  // This character lies above U+FFFF, so it takes a surrogate pair where wchar_t has 16 bits.
  EXPECT_EQ(WideFromUtf8("\xF0\x9F\x98\x80"), std::wstring(L"\U0001F600"));
  // Each bad byte yields its own U+FFFD, two for each broken sequence. The literal is split before
  // "b" because the escape \xAF would otherwise take that letter in as another hex digit.
  EXPECT_EQ(WideFromUtf8("a\xC0\xAF" "b\xE7\x89"), L"a\uFFFD\uFFFDb\uFFFD\uFFFD");  // overlong, cut short
}

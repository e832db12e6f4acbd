/*
 * Checks the ASCII text helpers: trimming, splitting text into lines or on a separator and joining
 * it back, case-insensitive comparison and search limited to ASCII letters, taking the name part
 * of a path, and making a line fit for a log. Each test calls the free functions directly with
 * literal inputs, so the expectations here are the contract those helpers keep.
 */
#include "platform/AsciiText.h"

#include <gtest/gtest.h>

namespace mailmoat {
namespace {

using Pieces = std::vector<std::string>;

TEST(AsciiText, TrimTextDropsControlsTrimBlanksOnlySpacesAndTabs) {
  EXPECT_EQ(TrimText("\r\n\t a b\x01 \r\n"), "a b");
  // TrimBlanks strips only spaces and tabs, so the CR LF after the trailing blank survives.
  EXPECT_EQ(TrimBlanks("\t a b \r\n"), "a b \r\n");
  EXPECT_EQ(TrimBlanks(" \t "), "");
  EXPECT_EQ(TrimText(""), "");
}

TEST(AsciiText, SplitLinesTakesEveryBreakAndNoTrailingEmptyLine) {
  EXPECT_EQ(SplitLines("a\r\nb\rc\nd"), (Pieces{"a", "b", "c", "d"}));
  // A final break ends the last line rather than starting a new one: two breaks give two lines,
  // the second empty.
  EXPECT_EQ(SplitLines("a\r\n\r\n"), (Pieces{"a", ""}));
  EXPECT_EQ(SplitLines(""), Pieces{});
  EXPECT_EQ(SplitLines(JoinLines({"x", "", "y"})), (Pieces{"x", "", "y"}));
}

TEST(AsciiText, SplitTextGivesOnePieceMoreThanSeparatorsAndJoinTextUndoesIt) {
  EXPECT_EQ(SplitText("1.2.3.4", "."), (Pieces{"1", "2", "3", "4"}));
  EXPECT_EQ(SplitText("", "."), Pieces{""});
  // Unlike SplitLines, a trailing separator yields a trailing empty piece, and a lone LF does not
  // match a CR LF separator.
  EXPECT_EQ(SplitText("a\r\n", "\r\n"), (Pieces{"a", ""}));
  EXPECT_EQ(SplitText("a\nb", "\r\n"), Pieces{"a\nb"});
  // An empty separator leaves the text whole rather than splitting between every byte.
  EXPECT_EQ(SplitText("ab", ""), Pieces{"ab"});
  EXPECT_EQ(JoinText(SplitText("a, b,, c", ", "), ", "), "a, b,, c");
  EXPECT_EQ(JoinText({}, " "), "");
}

TEST(AsciiText, CaseFoldingTouchesAsciiLettersOnly) {
  EXPECT_TRUE(SameTextNoCase("Content-Type", "CONTENT-type"));
  // Bracket and brace differ only in the bit that tells upper from lower case in letters, so
  // folding must stay within A to Z.
  EXPECT_FALSE(SameTextNoCase("[", "{"));
  // Bytes above 127 are never folded, even where they would be letter pairs in Latin-1.
  EXPECT_FALSE(SameTextNoCase("\xE4", "\xC4"));
  // The position counts from the start of the searched text, so the match starts after the
  // two-byte prefix.
  EXPECT_EQ(FindNoCase("x-Spam-FLAG", "spam-flag"), 2u);
  EXPECT_EQ(FileNamePart("C:\\dir\\a.txt"), "a.txt");
  EXPECT_EQ(FileNamePart("/tmp/b"), "b");
}

TEST(AsciiText, LogLineTextShowsControlBytesAndKeepsUtf8) {
  EXPECT_EQ(LogLineText("plain\ttext"), "plain\ttext");
  EXPECT_EQ(LogLineText("clear \x1b[2J ring\x07 nul" + std::string(1, '\0') + " del\x7f"),
            "clear \\x1b[2J ring\\x07 nul\\x00 del\\x7f");
  // Each CR and each LF becomes one space, so CR LF leaves two spaces and text after a break
  // cannot appear as a new log line.
  EXPECT_EQ(LogLineText("a\r\n08 Dec 2026 13:05:09 @ forged\rb\nc"), "a  08 Dec 2026 13:05:09 @ forged b c");
  // UTF-8 stays readable, four-byte sequences and all.
  EXPECT_EQ(LogLineText("Gr\xC3\xBC\xC3\x9F"
                        "e \xE2\x82\xAC \xF0\x9F\x93\xA7"),
            "Gr\xC3\xBC\xC3\x9F"
            "e \xE2\x82\xAC \xF0\x9F\x93\xA7");
  // Bytes that are no UTF-8 (Latin-1, cut, overlong, surrogate) and the C1 controls, the
  // terminal's CSI among them, are shown.
  EXPECT_EQ(LogLineText("Gr\xFC\xDF"
                        "e"),
            "Gr\\xfc\\xdfe");
  // A well-formed two-byte sequence is still escaped when it encodes a C1 control.
  EXPECT_EQ(LogLineText("\xC2\x9B"
                        "2J"),
            "\\xc2\\x9b2J");
  EXPECT_EQ(LogLineText("cut \xE2\x82"), "cut \\xe2\\x82");
  EXPECT_EQ(LogLineText("\xC0\xAF \xED\xA0\x80 \xF4\x90\x80\x80"), "\\xc0\\xaf \\xed\\xa0\\x80 \\xf4\\x90\\x80\\x80");
  // A two-byte sequence outside the C1 range is kept as it is.
  EXPECT_EQ(LogLineText("\xC2\xA0nbsp"), "\xC2\xA0nbsp");
}

}  // namespace
}  // namespace mailmoat

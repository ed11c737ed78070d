// The names the Windows extractor refuses: every way Windows reads a
// component otherwise than DOS, and the names close to them that it reads
// as they stand.
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "platform/windows/WindowsNames.h"

namespace {

const char *problemOf(const std::u16string &name) {
  return windowsNameProblem(reinterpret_cast<const uint16_t *>(name.data()),
                            name.size());
}

struct Refused {
  std::u16string name;
  const char *reason; // a phrase the reason holds
};

class RefusedName : public ::testing::TestWithParam<Refused> {};

TEST_P(RefusedName, SaysWhy) {
  const char *problem = problemOf(GetParam().name);
  ASSERT_NE(problem, nullptr);
  EXPECT_NE(std::string(problem).find(GetParam().reason), std::string::npos)
      << problem;
}

INSTANTIATE_TEST_SUITE_P(
    WindowsNames, RefusedName,
    ::testing::Values(
        // A colon: a drive, or an alternate data stream.
        Refused{u"A.TXT:hidden", "colon"}, Refused{u"C:", "colon"},
        Refused{u"X:NOTES.TXT", "colon"}, Refused{u"NAME:$DATA", "colon"},
        // Devices, in any case, with or without an extension, with blanks
        // before the dot, and COM and LPT with the superscript digits.
        Refused{u"CON", "device"}, Refused{u"con", "device"},
        Refused{u"Nul", "device"}, Refused{u"AUX.C", "device"},
        Refused{u"PRN.TXT.BAK", "device"}, Refused{u"COM1", "device"},
        Refused{u"com9.log", "device"}, Refused{u"LPT1", "device"},
        Refused{u"LPT9.TXT", "device"}, Refused{u"CON .TXT", "device"},
        Refused{u"COM\u00B9", "device"}, Refused{u"LPT\u00B3.X", "device"},
        Refused{u"CONIN$", "device"}, Refused{u"conout$.txt", "device"},
        // Dots and spaces at the end, which Windows drops.
        Refused{u"TRAIL.", "end of a name"},
        Refused{u"TRAIL ", "end of a name"}, Refused{u"A. .", "end of a name"},
        Refused{u"...", "end of a name"},
        // Characters Windows forbids, controls included.
        Refused{u"A<B", "forbids"}, Refused{u"A>B", "forbids"},
        Refused{u"A\"B", "forbids"}, Refused{u"A|B", "forbids"},
        Refused{u"A?B", "forbids"}, Refused{u"A*B", "forbids"},
        Refused{std::u16string(u"A\0B", 3), "forbids"},
        Refused{u"A\x01"
                u"B",
                "forbids"},
        Refused{u"A\x1F"
                u"B",
                "forbids"},
        Refused{u"A\tB", "forbids"}, Refused{u"A\\B", "forbids"},
        Refused{u"A/B", "forbids"},
        // No name at all below the output directory.
        Refused{u"", "empty"}, Refused{u".", "no name"},
        Refused{u"..", "no name"}),
    // Named by the reason's phrase and the case's place: the names
    // themselves hold what a test name cannot.
    [](const ::testing::TestParamInfo<Refused> &info) {
      std::string name;
      for (const char *c = info.param.reason; *c; c++)
        name += std::isalnum((unsigned char)*c) ? *c : '_';
      return name + "_" + std::to_string(info.index);
    });

TEST(WindowsNames, CloseToRefusedButReadAsTheyStand) {
  const std::u16string fine[] = {u"CONSOLE.TXT",   u"COM10.TXT",
                                 u"COM0",          u"LPT",
                                 u"NULL",          u"AUXX.TXT",
                                 u"CON_",          u"XCON",
                                 u".HIDDEN",       u"A.B.C",
                                 u"A B.TXT",       u" LEAD",
                                 u"\u8868",        u"\u30C6\u30B9\u30C8.TXT",
                                 u"CAF\u00C9.TXT", u"A\u007FB",
                                 u"..A",           u"$DATA"};
  for (const std::u16string &name : fine)
    EXPECT_EQ(problemOf(name), nullptr)
        << std::string(name.begin(), name.end());
}

} // namespace

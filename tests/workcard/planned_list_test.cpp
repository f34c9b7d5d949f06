// The planned list as the access-control server may export it: the encodings and
// separators told apart, RFC 4180 quoting, and every bad row named with its column.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "workcard/PlannedList.h"

namespace tarvik {
namespace {

// "Иванов И. И." in Windows-1251.
const std::string Ivanov1251 = "\xC8\xE2\xE0\xED\xEE\xE2 \xC8. \xC8.";

// Each sample goes through ParsePlannedList, which reports the format it detected together with
// the rows. A sample with an empty Names list must fail with one error; a last list, parsed after
// the loop, covers the number columns.
TEST(PlannedList, EncodingSeparatorAndQuotingAreDetected) {
  struct Case {
    const char* What;
    std::string Bytes;
    const char* Detected;
    std::vector<std::string> Names;
    // Runs parallel to Names: the loop below indexes both with i, so each expected row needs an
    // entry here, even in the last case, whose file has no department column.
    std::vector<std::string> Departments;
  };
  // In the header holder,"a;b;c",department two commas stand outside quotes and two semicolons
  // inside them. A plain count would tie at two each, so quoted text must stay out of the count.
  const Case cases[] = {
      {"UTF-8, commas",
       "ФИО,Подразделение\nИванов И. И.,Склад\nПетров П. П.,Цех 2\n",
       "UTF-8, ','",
       {"Иванов И. И.", "Петров П. П."},
       {"Склад", "Цех 2"}},
      {"UTF-8 with a BOM, semicolons, CRLF",
       "\xEF\xBB\xBFВладелец;Подразделение\r\nИванов И. И.;Склад\r\n",
       "UTF-8 BOM, ';'",
       {"Иванов И. И."},
       {"Склад"}},
      {"Windows-1251, semicolons",
       "\xD4\xC8\xCE;\xCF\xEE\xE4\xF0\xE0\xE7\xE4\xE5\xEB\xE5\xED\xE8\xE5\n" + Ivanov1251 +
           ";\xD1\xEA\xEB\xE0\xE4\n",
       "Windows-1251, ';'",
       {"Иванов И. И."},
       {"Склад"}},
      {"English headers in another order, quoted separators and quotes",
       "department,holder\n\"Цех 1, смена \"\"Б\"\"\",\"Сидоров; С. С.\"\n",
       "UTF-8, ','",
       {"Сидоров; С. С."},
       {"Цех 1, смена \"Б\""}},
      {"a quoted field over two lines, semicolons in quotes do not decide the separator",
       "holder,\"a;b;c\",department\n\"Иванов\nИ. И.\",x,Склад\n",
       "UTF-8, ','",
       {},
       {}},
      {"spaces around unquoted fields, empty lines, unknown columns",
       "Табельный номер , ФИО ,Должность\n\n 0042 , Иванов И. И. , инженер\n\n",
       "UTF-8, ','",
       {"Иванов И. И."},
       {""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    const PlannedList list = ParsePlannedList(c.Bytes);
    EXPECT_EQ(list.Detected(), c.Detected);
    if (c.Names.empty()) {
      // A line break inside a holder's name is no name a register should keep.
      ASSERT_EQ(list.Errors.size(), 1u);
      EXPECT_EQ(list.Errors[0],
                "Строка 1, столбец «Владелец»: управляющие символы (перевод строки, табуляция) не "
                "допускаются");
      continue;
    }
    ASSERT_TRUE(list.Ok()) << list.Errors.front();
    // Fatal, because the loop below indexes Rows by the expected names and would read past the end
    // of a shorter list.
    ASSERT_EQ(list.Rows.size(), c.Names.size());
    for (size_t i = 0; i < c.Names.size(); ++i) {
      // Row starts at 1 with the first data row. The last case has an empty line between header
      // and data, and its only record is still row 1, so empty lines take no number.
      EXPECT_EQ(list.Rows[i].Row, static_cast<int>(i) + 1);
      EXPECT_EQ(list.Rows[i].Holder.Name, c.Names[i]);
      EXPECT_EQ(list.Rows[i].Holder.Department, c.Departments[i]);
    }
  }
  // The four rows fill the number columns in different combinations: personnel number only,
  // facility only, code only, then a negative facility with the largest code.
  const PlannedList numbered =
      ParsePlannedList("ФИО;Табельный номер;Фасилити;Код\nА;0042;;\nБ;;7;\nВ;;;12\nГ;;-3;65535\n");
  ASSERT_TRUE(numbered.Ok()) << numbered.Errors.front();
  // The leading zeros must survive, so a personnel number is text and not an integer.
  EXPECT_EQ(numbered.Rows[0].Holder.PersonnelNo, "0042");
  // An empty field gives no value rather than zero, which is a legal code.
  EXPECT_FALSE(numbered.Rows[0].Facility.has_value());
  EXPECT_FALSE(numbered.Rows[0].Code.has_value());
  // Comparing an optional with a plain number also checks presence: an empty optional never equals
  // 7.
  EXPECT_EQ(numbered.Rows[1].Facility, 7);
  EXPECT_FALSE(numbered.Rows[1].Code.has_value());
  EXPECT_EQ(numbered.Rows[2].Code, 12);
  EXPECT_EQ(numbered.Rows[3].Facility, -3);
  EXPECT_EQ(numbered.Rows[3].Code, 65535);
}

TEST(PlannedList, EveryBadRowIsNamedAndNothingIsKept) {
  struct Case {
    const char* What;
    std::string Bytes;
    std::vector<std::string> Errors;
  };
  // Limits are probed one step beyond: code 65536 against 65535, 201 characters against 200, 65
  // against 64. The first case breaks five rows in different ways and expects five messages, so
  // parsing goes on after a bad row.
  const Case cases[] = {
      {"bad codes, a facility out of range, an empty holder, all at once",
       "ФИО;Фасилити;Код\nА;;12x\nБ;;65536\n;;1\nГ;4294967296;\nД;1;-1\n",
       {"Строка 1, столбец «Код»: «12x» — не число от 0 до 65535",
        "Строка 2, столбец «Код»: «65536» — не число от 0 до 65535",
        "Строка 3, столбец «Владелец»: пусто",
        "Строка 4, столбец «Фасилити»: «4294967296» — не число от -2147483648 до 2147483647",
        "Строка 5, столбец «Код»: «-1» — не число от 0 до 65535"}},
      {"an overlong field",
       "holder,department\nИванов," + std::string(201, 'x') + "\n",
       {"Строка 1, столбец «Подразделение»: не длиннее 200 символов (дано 201)"}},
      {"a personnel number longer than the register keeps from the command line",
       "holder;personnel number\nИванов;" + std::string(65, '7') + "\n",
       {"Строка 1, столбец «Табельный номер»: не длиннее 64 символов (дано 65)"}},
      {"more fields than the header",
       "holder\nИванов,Склад\n",
       {"Строка 1: полей больше, чем столбцов в заголовке (2 из 1)"}},
      {"no holder column",
       "department;code\nСклад;1\n",
       {"Заголовок: нет столбца «Владелец» (ФИО, holder)"}},
      {"a column twice", "ФИО,holder\nА,Б\n", {"Заголовок: столбец «Владелец» указан дважды"}},
      {"an unclosed quote", "holder\n\"Иванов\n", {"Строка 1: кавычка не закрыта до конца файла"}},
      {"text after a closing quote",
       "holder\n\"Иванов\"x\n",
       {"Строка 1: после закрывающей кавычки поля 1 идёт текст"}},
      {"a quote inside an unquoted field",
       "holder\nИван\"ов\n",
       {"Строка 1: кавычка внутри поля 1 без кавычек"}},
      {"no rows", "ФИО\n", {"В списке нет ни одной строки"}},
      {"empty", "", {"Файл пуст: нет заголовка со столбцом «Владелец» (ФИО, holder)"}},
      {"the byte Windows-1251 lacks",
       "holder\n\x98\xC0\n",
       {"Файл ни в UTF-8, ни в Windows-1251: байт 0x98"}},
      {"a BOM before bytes that are not UTF-8",
       "\xEF\xBB\xBFholder\n\xC0\n",
       {"Файл начинается с метки UTF-8, но не в UTF-8"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    const PlannedList list = ParsePlannedList(c.Bytes);
    // Whole lists are compared, so the order and number of the messages count as well as their
    // wording.
    EXPECT_EQ(list.Errors, c.Errors);
    EXPECT_TRUE(list.Rows.empty());
  }

  // Many bad rows: the first ones and a note that there are more.
  std::string many = "holder;code\n";
  // The 50 bad rows must outnumber PlannedListMaxErrors, or the closing note would not appear;
  // raise the count if that limit grows.
  for (int i = 0; i < 50; ++i) many += "А;x\n";
  const PlannedList list = ParsePlannedList(many);
  // The extra entry is the note itself. The check is fatal because back() needs a list that is not
  // empty.
  ASSERT_EQ(list.Errors.size(), PlannedListMaxErrors + 1);
  EXPECT_EQ(list.Errors.back(), "…и другие ошибки");
}

}  // namespace
}  // namespace tarvik

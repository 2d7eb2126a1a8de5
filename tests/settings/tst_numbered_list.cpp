// A list kept as numbered keys, edited by two instances that share the
// settings file: each edit is merged with what the file holds now.

#include <QTemporaryDir>
#include <QtTest>
#include <string>
#include <vector>

#include "settings/numbered_list.h"
#include "settings/settings_store.h"

using quorvel::NumberedEntry;
using Texts = std::vector<std::string>;
using Entries = std::vector<NumberedEntry>;

// Registering both vector types lets them serve as QTest data columns below.
Q_DECLARE_METATYPE(Texts)
Q_DECLARE_METATYPE(Entries)

class TestNumberedList : public QObject {
  Q_OBJECT

 private slots:
  void mergesAnEditWithTheStoredList_data();
  void mergesAnEditWithTheStoredList();
  void writesOnlyTheKeysThatChange_data();
  void writesOnlyTheKeysThatChange();
  void readingSkipsGaps();
};

// Each row gives the list as this instance last read it (base), as the user left it (edited), as
// the file holds it now (stored), and the expected result (merged). Traced from the rows, the
// edited order comes first, then stored items missing from base are appended. Items of base that
// are gone from stored are dropped even if the edit keeps them: in the reordering row "a" goes,
// leaving only "b".
void TestNumberedList::mergesAnEditWithTheStoredList_data() {
  QTest::addColumn<Texts>("base");
  QTest::addColumn<Texts>("edited");
  QTest::addColumn<Texts>("stored");
  QTest::addColumn<Texts>("merged");
  QTest::addRow("nobody else wrote") << Texts{"a", "b"} << Texts{"b", "c"} << Texts{"a", "b"} << Texts{"b", "c"};
  QTest::addRow("an entry added elsewhere is kept")
      << Texts{"a", "b"} << Texts{"a", "b", "c"} << Texts{"a", "b", "d"} << Texts{"a", "b", "c", "d"};
  QTest::addRow("an entry removed elsewhere stays removed")
      << Texts{"a", "b", "c"} << Texts{"a", "c"} << Texts{"a", "b"} << Texts{"a"};
  QTest::addRow("removed here, added elsewhere meanwhile")
      << Texts{"1", "2", "3"} << Texts{"1", "2"} << Texts{"1", "2", "3", "4"} << Texts{"1", "2", "4"};
  QTest::addRow("both added the same") << Texts{"a"} << Texts{"a", "x"} << Texts{"a", "x"} << Texts{"a", "x"};
  QTest::addRow("an item twice in the edit stays twice") << Texts{"a"} << Texts{"a", "e", "e"} << Texts{"a"}
                                                         << Texts{"a", "e", "e"};
  QTest::addRow("an item twice elsewhere comes once") << Texts{} << Texts{} << Texts{"d", "d"} << Texts{"d"};
  // Here the edit only reorders, yet "a" was removed elsewhere, so it is dropped.
  QTest::addRow("an entry this edit adds again stays")
      << Texts{"a", "b"} << Texts{"b", "a"} << Texts{"b"} << Texts{"b"};
  // "c" is new in the edit, so it survives; "a" and "b" were removed elsewhere.
  QTest::addRow("the file was emptied elsewhere") << Texts{"a", "b"} << Texts{"a", "b", "c"} << Texts{}
                                                  << Texts{"c"};
  // Three edited items plus "d" and "e" from the file would make five; the limit of four cuts "e".
  QTest::addRow("at most the limit") << Texts{} << Texts{"a", "b", "c"} << Texts{"d", "e"} << Texts{"a", "b", "c", "d"};
}

void TestNumberedList::mergesAnEditWithTheStoredList() {
  QFETCH(Texts, base);
  QFETCH(Texts, edited);
  QFETCH(Texts, stored);
  QFETCH(Texts, merged);
  // At most four items, so that the last row reaches the limit.
  QCOMPARE(quorvel::MergeListEdit(base, edited, stored, 4), merged);
}

// Each row lists the key/value pairs to write, with an empty value clearing a key. For "the middle
// removed", "c" moves from key 3 to key 2 and key 3 is emptied; key 1 already holds "a" and is not
// written.
void TestNumberedList::writesOnlyTheKeysThatChange_data() {
  QTest::addColumn<Entries>("stored");
  QTest::addColumn<Texts>("list");
  QTest::addColumn<Entries>("writes");
  QTest::addRow("unchanged") << Entries{{1, "a"}, {2, "b"}} << Texts{"a", "b"} << Entries{};
  QTest::addRow("one added") << Entries{{1, "a"}} << Texts{"a", "b"} << Entries{{2, "b"}};
  QTest::addRow("the middle removed") << Entries{{1, "a"}, {2, "b"}, {3, "c"}} << Texts{"a", "c"}
                                      << Entries{{2, "c"}, {3, ""}};
  QTest::addRow("a gap closed") << Entries{{1, "a"}, {2, ""}, {5, "e"}} << Texts{"a", "e"}
                                << Entries{{2, "e"}, {5, ""}};
  // Keys that already hold empty values are not written again.
  QTest::addRow("emptied keys stay empty") << Entries{{1, ""}, {2, ""}} << Texts{} << Entries{};
}

void TestNumberedList::writesOnlyTheKeysThatChange() {
  QFETCH(Entries, stored);
  QFETCH(Texts, list);
  QFETCH(Entries, writes);
  QCOMPARE(quorvel::NumberedListWrites(stored, list), writes);
}

// An empty entry in the middle, as a file written by two instances before
// they merged may hold, hides none after it.
void TestNumberedList::readingSkipsGaps() {
  QTemporaryDir dir;
  const quorvel::SettingsStore store(dir.filePath(QStringLiteral("peizhi.ini")).toStdString());
  for (const auto& [key, value] : Entries{{1, "a"}, {2, "b"}, {6, ""}, {7, "g"}, {9, "i"}}) {
    QVERIFY(store.WriteSetting("list", std::to_string(key), value));
  }
  // The key "01" shares its number with key 1 but must not be read as an entry.
  QVERIFY(store.WriteSetting("list", "01", "not a list key"));
  // A limit of 8 leaves out key 9, while the empty key 6 is still returned as an entry.
  const Entries entries = quorvel::ReadNumberedEntries(store, "list", 8);
  QCOMPARE(entries, (Entries{{1, "a"}, {2, "b"}, {6, ""}, {7, "g"}}));
  // Values drop the empty entries and stop at the given count: 2 keeps only "a" and "b".
  QCOMPARE(quorvel::NumberedListValues(entries, 10), (Texts{"a", "b", "g"}));
  QCOMPARE(quorvel::NumberedListValues(entries, 2), (Texts{"a", "b"}));
}

QTEST_APPLESS_MAIN(TestNumberedList)
#include "tst_numbered_list.moc"

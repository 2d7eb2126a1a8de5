/*
 * Checks GbkTextBuffer, a GBK text held in chunks of kChunkBytes, against a plain reading of the
 * same bytes from their start. Each test builds a buffer from a string, edits or reads it, and
 * compares the result with the same edit made on a std::string. CheckHolds is the shared check: it
 * compares the text, the character count, forward and backward Walker reads, and ByteOf/IndexOf
 * against FlatCharacters. TextOf builds texts of several chunks whose two-byte characters meet
 * chunk ends in different ways, and data rows name these texts. Each _data slot fills the rows
 * that the slot of the same name reads with QFETCH.
 */
#include <QtTest>
#include <string>
#include <vector>

#include "engine/gbk_text.h"
#include "engine/gbk_text_buffer.h"
#include "gbk_literal.h"

using quorvel::GbkTextBuffer;

namespace {

// kChunkBytes as a signed 64-bit value, so data rows can do offset arithmetic such as kChunk - 3
// or 3 * kChunk without mixing signed and unsigned types.
constexpr qint64 kChunk = static_cast<qint64>(GbkTextBuffer::kChunkBytes);

// The characters of a whole text read in one piece from its start, the way
// the program has always read GBK: what the chunks must add up to.
std::vector<std::string> FlatCharacters(std::string_view text) {
  std::vector<std::string> chars;
  // Steps by CharLengthAt from each boundary, so whether a byte is read as a lead or a second byte
  // depends on everything read before it; this is the reading the chunked buffer must match.
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t length = quorvel::CharLengthAt(text, pos);
    chars.emplace_back(text.substr(pos, length));
    pos += length;
  }
  return chars;
}

// The character boundary of `text` at or before byte `offset`.
std::int64_t FlatBoundary(std::string_view text, std::int64_t offset) {
  std::int64_t pos = 0;
  while (pos < static_cast<std::int64_t>(text.size())) {
    const auto length = static_cast<std::int64_t>(quorvel::CharLengthAt(text, static_cast<std::size_t>(pos)));
    // The walk stops before the character that would pass offset, so the result is the largest
    // boundary not above it. Over "A", a two-byte pair and "B", offset 2 stops at 1, the pair's
    // start. An offset past the end yields the text's size, and a negative one yields 0 because
    // the first character already passes it.
    if (pos + length > offset) break;
    pos += length;
  }
  return pos;
}

std::string Repeat(std::string_view piece, std::int64_t bytes) {
  std::string text;
  while (static_cast<std::int64_t>(text.size()) < bytes) text += piece;
  // Whole pieces are appended until the length is reached, and then the string is cut to exactly
  // bytes, so the last piece may be cut part way, even between the two bytes of a character.
  text.resize(static_cast<std::size_t>(bytes));
  return text;
}

// The buffer holds `expected`, reads its characters as a flat reading
// does, walks them the same both ways and finds each one where it starts.
void CheckHolds(const GbkTextBuffer& buffer, const std::string& expected) {
  // QVERIFY and QCOMPARE return only from this helper when they fail, so a caller that goes on
  // afterwards must check QTest::currentTestFailed itself.
  QVERIFY(buffer.IsConsistent());
  QCOMPARE(buffer.Text(), expected);
  const std::vector<std::string> flat = FlatCharacters(expected);
  QCOMPARE(buffer.CharCount(), static_cast<std::int64_t>(flat.size()));

  std::vector<std::string> forward;
  GbkTextBuffer::Walker ahead(buffer, 0);
  // An empty view marks the end of the walk, so no character is expected to be empty.
  for (std::string_view c = ahead.Next(); !c.empty(); c = ahead.Next()) forward.emplace_back(c);
  QCOMPARE(forward, flat);

  std::vector<std::string> backward;
  // Starting at CharCount puts the walker after the last character; reversing what it collects
  // must give the same list as the forward pass.
  GbkTextBuffer::Walker back(buffer, buffer.CharCount());
  for (std::string_view c = back.Previous(); !c.empty(); c = back.Previous()) backward.emplace_back(c);
  std::reverse(backward.begin(), backward.end());
  QCOMPARE(backward, flat);

  // Every seventh character: each look-up reads a chunk from its start.
  std::int64_t offset = 0;
  for (std::int64_t index = 0; index < static_cast<std::int64_t>(flat.size()); ++index) {
    // offset is the running sum of the flat characters' sizes, which is the byte where character
    // index starts; ByteOf and IndexOf must map these two values to each other in both directions.
    if (index % 7 == 0 && (buffer.ByteOf(index) != offset || buffer.IndexOf(offset) != index)) {
      QFAIL(qPrintable(QStringLiteral("character %1 is not found at byte %2").arg(index).arg(offset)));
    }
    offset += static_cast<std::int64_t>(flat[static_cast<std::size_t>(index)].size());
  }
  // The index one past the last character must map to the total byte size.
  QCOMPARE(buffer.ByteOf(buffer.CharCount()), offset);
}

// Texts of several chunks whose characters meet the chunks' ends in
// different ways.
std::string TextOf(const QString& name) {
  // Any name not listed here falls through to the mixed text, which is why data rows pass "mixed"
  // to get it.
  if (name == QLatin1String("double-byte")) return Repeat("\xCB\xCE", 3 * kChunk);
  // One byte first: every cut at an even offset would split a character.
  if (name == QLatin1String("shifted double-byte")) return "A" + Repeat("\xCB\xCE", 3 * kChunk);
  // Second bytes below 0x80: only the reading from the start tells them.
  if (name == QLatin1String("ascii second bytes")) return Repeat("\xB0" "A", 3 * kChunk);
  if (name == QLatin1String("ideographic spaces")) return Repeat("\xA1\xA1", 3 * kChunk);
  if (name == QLatin1String("lead byte before ideographic spaces")) return "\xB0" + Repeat("\xA1\xA1", 3 * kChunk);
  // Eight-byte pieces of ASCII digits, spaces and double-byte bytes; the extra five bytes make the
  // text end part way into a piece, beyond the third chunk.
  return Repeat("01 \xCB\xCE\xCC\xE5 ", 3 * kChunk + 5);
}

}  // namespace

// QTest runs each private slot; a slot ending in _data fills the table of rows that its partner
// slot reads with QFETCH.
class TestGbkTextBuffer : public QObject {
  Q_OBJECT

 private slots:
  void readsCharactersAsTheWholeTextReadsThem_data();
  void readsCharactersAsTheWholeTextReadsThem();
  void appendingPieceByPieceGivesTheSameText_data();
  void appendingPieceByPieceGivesTheSameText();
  void positionsInsideACharacterStandForItsStart_data();
  void positionsInsideACharacterStandForItsStart();
  void editsKeepEveryCharacterWhole_data();
  void editsKeepEveryCharacterWhole();
  void takeGivesBackTheBytesItRemoves_data();
  void takeGivesBackTheBytesItRemoves();
  void readGivesAnyRangeOfBytes_data();
  void readGivesAnyRangeOfBytes();
  void walkerStartsAtAnyCharacter_data();
  void walkerStartsAtAnyCharacter();
};

void TestGbkTextBuffer::readsCharactersAsTheWholeTextReadsThem_data() {
  QTest::addColumn<std::string>("text");
  QTest::addRow("empty") << std::string();
  QTest::addRow("ascii") << std::string("01 03 10 00");
  QTest::addRow("double-byte") << quorvel::test::G(u8"宋体 01");
  QTest::addRow("second byte below 0x80") << std::string("\xB0" "A" "B");
  // Short texts that need no chunking but cover the edge cases: a lead byte with nothing after it
  // to pair with, and a lead byte followed by a line break.
  QTest::addRow("lone lead byte at the end") << std::string("AB\xB0");
  QTest::addRow("lead byte before a line break") << std::string("\xB0\nA");
  // The names must match those in TextOf exactly, or the row gets the mixed text instead.
  for (const char* name : {"double-byte", "shifted double-byte", "ascii second bytes", "ideographic spaces", "mixed"}) {
    QTest::addRow("%s over several chunks", name) << TextOf(QString::fromLatin1(name));
  }
}

void TestGbkTextBuffer::readsCharactersAsTheWholeTextReadsThem() {
  QFETCH(std::string, text);
  // Building from a whole string must give the same reading as the flat one.
  CheckHolds(GbkTextBuffer(text), text);
}

void TestGbkTextBuffer::appendingPieceByPieceGivesTheSameText_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<int>("piece");  // bytes appended at a time
  // 1001 is odd, so about half the pieces end between the two bytes of a pair, and the buffer must
  // join those bytes on the next Append.
  QTest::addRow("pairs cut in half") << "shifted double-byte" << 1001;
  QTest::addRow("a byte at a time across a chunk's end") << "ascii second bytes" << 1;
  QTest::addRow("pieces larger than a chunk") << "mixed" << static_cast<int>(kChunk + 7);
}

void TestGbkTextBuffer::appendingPieceByPieceGivesTheSameText() {
  QFETCH(QString, text);
  QFETCH(int, piece);
  // A byte at a time only over the first two chunks: enough to pass an end.
  const std::string whole = piece == 1 ? TextOf(text).substr(0, 2 * kChunk + 3) : TextOf(text);
  GbkTextBuffer buffer;
  // substr shortens the last piece when fewer than piece bytes remain.
  for (std::size_t pos = 0; pos < whole.size(); pos += static_cast<std::size_t>(piece)) {
    buffer.Append(std::string_view(whole).substr(pos, static_cast<std::size_t>(piece)));
  }
  CheckHolds(buffer, whole);
}

void TestGbkTextBuffer::positionsInsideACharacterStandForItsStart_data() {
  QTest::addColumn<std::string>("text");
  QTest::addColumn<qint64>("offset");
  QTest::addColumn<qint64>("index");  // IndexOf(offset)
  QTest::addColumn<qint64>("start");  // ByteOf(index)
  const std::string song = "A\xCB\xCE" "B";
  QTest::addRow("a first byte") << song << qint64(1) << qint64(1) << qint64(1);
  QTest::addRow("a second byte") << song << qint64(2) << qint64(1) << qint64(1);
  // An offset at or past the end maps to the character count (3), and that index maps to the size
  // (4); an offset below zero maps to 0.
  QTest::addRow("the end") << song << qint64(4) << qint64(3) << qint64(4);
  QTest::addRow("beyond the end") << song << qint64(99) << qint64(3) << qint64(4);
  QTest::addRow("below the start") << song << qint64(-5) << qint64(0) << qint64(0);
  const std::string shifted = TextOf(QStringLiteral("shifted double-byte"));
  // In this text pairs start at odd bytes, so character i ≥ 1 occupies bytes 2i - 1 and 2i. Byte
  // kChunk is therefore the second byte of character kChunk / 2, which starts at kChunk - 1.
  QTest::addRow("the second byte at a chunk's end") << shifted << kChunk << kChunk / 2 << kChunk - 1;
}

void TestGbkTextBuffer::positionsInsideACharacterStandForItsStart() {
  QFETCH(std::string, text);
  QFETCH(qint64, offset);
  QFETCH(qint64, index);
  QFETCH(qint64, start);
  const GbkTextBuffer buffer(text);
  QCOMPARE(buffer.IndexOf(offset), index);
  QCOMPARE(buffer.ByteOf(index), start);
  std::string expected = text;
  GbkTextBuffer edited(text);
  // An insert at an offset inside a character must land at that character's start, the same byte
  // that ByteOf reports.
  edited.Insert(offset, "|");
  expected.insert(static_cast<std::size_t>(start), "|");
  QCOMPARE(edited.Text(), expected);
}

void TestGbkTextBuffer::editsKeepEveryCharacterWhole_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<qint64>("from");  // byte offsets, moved back to a boundary as the buffer does
  QTest::addColumn<qint64>("to");
  QTest::addColumn<std::string>("inserted");
  const std::string song = "\xCB\xCE";
  QTest::addRow("typing at a chunk's end") << "double-byte" << kChunk << kChunk << std::string("x");
  QTest::addRow("a double-byte character at a chunk's end") << "shifted double-byte" << kChunk << kChunk << song;
  // In this text pairs start at even bytes, so kChunk - 2 to kChunk is exactly the last pair
  // before the chunk's end.
  QTest::addRow("deleting the character across from a chunk's end")
      << "double-byte" << kChunk - 2 << kChunk << std::string();
  QTest::addRow("deleting over two chunk ends") << "mixed" << kChunk - 3 << 2 * kChunk + 3 << std::string();
  // Pairs start at even bytes here, so from moves back from kChunk - 5 to kChunk - 6, and to moves
  // back from kChunk + 5 to kChunk + 4.
  QTest::addRow("replacing over a chunk's end") << "ascii second bytes" << kChunk - 5 << kChunk + 5 << song + "yz";
  QTest::addRow("inserting more than a chunk") << "mixed" << kChunk / 2 << kChunk / 2 << Repeat("\xB0\xA1" "7", 3 * kChunk);
  QTest::addRow("inserting at the very end") << "double-byte" << 3 * kChunk << 3 * kChunk << song;
  // to lies past the end, and FlatBoundary returns the text's size for it, so the whole text goes.
  QTest::addRow("emptying everything") << "mixed" << qint64(0) << 4 * kChunk << std::string();
  // A lone lead byte pairs with the first A1 after it; every pair after it
  // is read anew, through every chunk; taking it out again undoes that.
  QTest::addRow("a lone lead byte before ideographic spaces") << "ideographic spaces" << qint64(0) << qint64(0)
                                                             << std::string("\xB0");
  // The erase takes the lead byte together with the byte it had paired with; CheckHolds then
  // compares every later character with the flat reading.
  QTest::addRow("taking out a lead byte that paired every byte after it")
      << "lead byte before ideographic spaces" << qint64(0) << qint64(2) << std::string();
  // kChunk is a pair boundary in this text, so the lead byte goes in at a chunk's end, just before
  // a pair whose second byte is below 0x80.
  QTest::addRow("a lead byte typed before second bytes below 0x80")
      << "ascii second bytes" << kChunk << kChunk << std::string("\xB0");
}

void TestGbkTextBuffer::editsKeepEveryCharacterWhole() {
  QFETCH(QString, text);
  QFETCH(qint64, from);
  QFETCH(qint64, to);
  QFETCH(std::string, inserted);
  std::string expected = TextOf(text);
  GbkTextBuffer buffer(expected);
  const std::int64_t start = FlatBoundary(expected, from);
  // Both ends are moved back to boundaries. std::max makes a reversed range erase nothing, so in
  // that case the edit is a plain insert at start.
  const std::int64_t end = std::max(start, FlatBoundary(expected, to));
  buffer.Erase(from, to);
  // The insert goes at start, where the erase left the cut, so the buffer and the string receive
  // the same replacement.
  buffer.Insert(start, inserted);
  expected.replace(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start), inserted);
  CheckHolds(buffer, expected);
}

void TestGbkTextBuffer::takeGivesBackTheBytesItRemoves_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<qint64>("from");
  QTest::addColumn<qint64>("to");
  QTest::addRow("inside one chunk") << "mixed" << qint64(10) << qint64(31);
  // Both ends fall on pair boundaries of the shifted text, so whole characters are taken and the
  // plain substring is the expected content.
  QTest::addRow("whole chunks and two halves") << "shifted double-byte" << kChunk / 2 + 1 << 2 * kChunk + 7;
  QTest::addRow("everything") << "ascii second bytes" << qint64(0) << 3 * kChunk;
  // An empty range takes nothing and leaves an empty buffer.
  QTest::addRow("nothing") << "double-byte" << qint64(8) << qint64(8);
}

void TestGbkTextBuffer::takeGivesBackTheBytesItRemoves() {
  QFETCH(QString, text);
  QFETCH(qint64, from);
  QFETCH(qint64, to);
  std::string whole = TextOf(text);
  GbkTextBuffer buffer(whole);
  const GbkTextBuffer taken = buffer.Take(from, to);
  const std::string expected_taken = whole.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
  CheckHolds(taken, expected_taken);
  // A failure inside CheckHolds returns only from that helper, so the test stops here itself
  // rather than going on to check a buffer already known to be wrong.
  if (QTest::currentTestFailed()) return;
  whole.erase(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
  CheckHolds(buffer, whole);
  if (QTest::currentTestFailed()) return;
  // Moved back in, the text is whole again.
  buffer.Insert(from, GbkTextBuffer(taken));
  whole.insert(static_cast<std::size_t>(from), expected_taken);
  CheckHolds(buffer, whole);
}

void TestGbkTextBuffer::readGivesAnyRangeOfBytes_data() {
  QTest::addColumn<qint64>("from");
  QTest::addColumn<qint64>("to");
  QTest::addRow("across a chunk's end") << kChunk - 3 << kChunk + 3;
  // A range from below zero to past the end reads the whole text.
  QTest::addRow("clamped at both ends") << qint64(-4) << 9 * kChunk;
  QTest::addRow("empty when reversed") << qint64(20) << qint64(10);
  QTest::addRow("beyond the end") << 9 * kChunk << 10 * kChunk;
}

void TestGbkTextBuffer::readGivesAnyRangeOfBytes() {
  QFETCH(qint64, from);
  QFETCH(qint64, to);
  const std::string whole = TextOf(QStringLiteral("mixed"));
  const GbkTextBuffer buffer(whole);
  const auto size = static_cast<qint64>(whole.size());
  // The expected read clamps both ends to 0..size, just as the buffer is expected to.
  const qint64 start = std::clamp<qint64>(from, 0, size);
  const qint64 end = std::clamp<qint64>(to, 0, size);
  // A range whose end is not past its start reads as empty.
  const std::string expected = end > start ? whole.substr(static_cast<std::size_t>(start),
                                                         static_cast<std::size_t>(end - start))
                                           : std::string();
  QCOMPARE(buffer.Read(from, to), expected);
}

void TestGbkTextBuffer::walkerStartsAtAnyCharacter_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<qint64>("index");
  QTest::addRow("at a chunk's start") << "double-byte" << kChunk / 2;
  QTest::addRow("just before a chunk's end") << "ascii second bytes" << kChunk / 2 - 1;
  // In the shifted text, this index starts at byte 3 * kChunk - 11, inside the second chunk.
  QTest::addRow("after a run of double-byte characters") << "shifted double-byte" << qint64(3 * kChunk / 2 - 5);
  // -1 stands for the end: at becomes the character count, where Next gives empty at once.
  QTest::addRow("at the end") << "mixed" << qint64(-1);
}

void TestGbkTextBuffer::walkerStartsAtAnyCharacter() {
  QFETCH(QString, text);
  QFETCH(qint64, index);
  const std::string whole = TextOf(text);
  const std::vector<std::string> flat = FlatCharacters(whole);
  const GbkTextBuffer buffer(whole);
  const auto at = index < 0 ? static_cast<qint64>(flat.size()) : index;
  GbkTextBuffer::Walker ahead(buffer, at);
  GbkTextBuffer::Walker back(buffer, at);
  // Forty steps in each direction take the walkers past the text's ends in some rows; past an end
  // every read must stay empty, and each other read must equal the flat character at that index.
  for (int step = 0; step < 40; ++step) {
    const auto i = static_cast<std::size_t>(at + step);
    QCOMPARE(std::string(ahead.Next()), i < flat.size() ? flat[i] : std::string());
    const qint64 j = at - step - 1;
    QCOMPARE(std::string(back.Previous()), j >= 0 ? flat[static_cast<std::size_t>(j)] : std::string());
  }
}

// Runs the slots without creating an application object.
QTEST_APPLESS_MAIN(TestGbkTextBuffer)
#include "tst_gbk_text_buffer.moc"

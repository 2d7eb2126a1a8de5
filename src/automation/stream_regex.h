#pragma once

// A regular expression that watches a stream of GBK bytes and tells at which
// byte a match ends, for the answer rules.
//
// Why not std::regex: it backtracks (a hostile pattern such as "(a*)*b" takes
// exponential time, and deep recursion can overflow the stack), it needs the
// whole text at once, and it is slow. Lua patterns have no alternation and
// also backtrack. This one is a Thompson automaton run as a lazily built DFA:
// each byte costs one table look-up once the states it reaches are known,
// and at worst one step over the automaton's states (bounded by kMaxStates)
// when they are not; the cache of DFA states is bounded too. No byte is
// looked at twice, so the input needs no window.
//
// Matches are the earliest ones: a match is reported at the first byte where
// some match ends ("\d+" reports at the first digit; end the expression with
// what follows, e.g. "T=\d+\r\n", to take more). After a match the watch
// starts afresh with the next byte, so no byte is in two matches.
//
// Syntax, over bytes, with a GBK double-byte character read as one unit:
//   x        a byte, or a double-byte character (its two bytes in a row)
//   .        any byte, or any double-byte character
//   [...]    a class: bytes, double-byte characters, ranges of either
//            ("a-z", "\xB0\xA1-\xB0\xFE"), \d \w \s and \xHH inside;
//            [^...] any byte or double-byte character not listed (a byte
//            that starts a listed character counts as listed)
//   \d \w \s \D \W \S   ASCII digits, word bytes, white space, and the rest
//   \xHH \n \r \t \f \v \0   the byte; \ before punctuation: that byte
//   (...) (?:...)  a group;   a|b  either
//   * + ? {n} {n,} {n,m}  repeats (n, m <= 1000); a lazy "?" after one is
//            accepted and means nothing, as matches are the earliest anyway
// Anchors (^ $), back references and other escapes are errors, as is an
// expression that matches the empty text (it would match between any two
// bytes).
//   "OK\r\n" matches "OK\r\n"; "T=\d{2}" matches "T=25" at the "5"

#include <array>
#include <bitset>
#include <map>
#include <string_view>
#include <vector>

namespace quorvel {

class StreamRegex {
 public:
  enum class Problem { kNone, kSyntax, kTooLarge, kMatchesEmpty };

  static constexpr std::size_t kMaxPatternBytes = 512;
  static constexpr int kMaxStates = 4000;         // automaton states after repeats are written out
  static constexpr std::size_t kMaxDfaStates = 128;  // cached; the cache starts again when full
  static constexpr int kMaxRepeat = 1000;
  static constexpr int kMaxNesting = 64;          // groups within groups

  explicit StreamRegex(std::string_view pattern);

  // Why the expression matches nothing (it then never reports a match).
  Problem GetProblem() const { return problem_; }
  bool IsValid() const { return problem_ == Problem::kNone; }

  // Takes the next byte of the stream; true when a match ends with it.
  bool Step(unsigned char byte);
  // Forgets the bytes seen: the next byte may start a match.
  void Reset() { current_ = 0; }

 private:
  using ByteSet = std::bitset<256>;
  struct Node;
  class Parser;
  struct NfaState {
    enum Kind : unsigned char { kByte, kSplit, kMatch } kind;
    int out = -1;
    int out1 = -1;  // kSplit's second way
    int set = -1;   // kByte's set, in sets_
  };
  struct DfaState {
    std::vector<int> nfa;  // the kByte and kMatch states reached, sorted
    std::array<int, 256> next;
  };
  static constexpr int kUnknown = -1;
  static constexpr int kMatched = -2;

  int Compile(const Node& node, int next);
  int NewState(NfaState state);
  // Adds the states reached from `state` without taking a byte.
  void AddClosure(int state, std::vector<int>& out);
  int AddDfaState(std::vector<int> nfa);
  int Transition(int from, unsigned char byte);

  Problem problem_ = Problem::kNone;
  std::vector<ByteSet> sets_;
  std::vector<NfaState> nfa_;
  int start_ = -1;
  std::vector<DfaState> dfa_;
  std::map<std::vector<int>, int> dfa_index_;
  std::vector<unsigned> marks_;
  unsigned mark_ = 0;
  std::vector<int> stack_;
  int current_ = 0;
};

}  // namespace quorvel

/*
 * Parses a pattern into a tree of byte sets, compiles that tree into a Thompson automaton and runs
 * it as a DFA whose states are built only when a byte first needs them. Parser walks the text
 * once, appending every byte set it needs to sets_; Node trees refer to those sets by index.
 * Compile turns the tree into nfa_ back to front, and the constructor then makes DFA state 0 from
 * the start's closure. Step follows cached arrows and calls Transition to build each missing one.
 * The start's states are added after every byte, so a match can begin anywhere.
 */
#include "automation/stream_regex.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "engine/radix_text.h"

namespace quorvel {

// One node of the parsed pattern: a byte set, a sequence, alternatives or a repeat of its first
// kid; a kSeq with no kids matches the empty text.
struct StreamRegex::Node {
  enum Kind { kSet, kSeq, kAlt, kRepeat } kind = kSeq;
  int set = -1;  // kSet
  std::vector<Node> kids;
  int min = 0;   // kRepeat: kids[0] min..max times, max -1 for no limit
  int max = 0;
};

namespace {

using ByteSet = std::bitset<256>;

// All bytes from first to last inclusive; an empty set when first is greater than last.
ByteSet Range(unsigned first, unsigned last) {
  ByteSet set;
  for (unsigned b = first; b <= last; ++b) set.set(b);
  return set;
}

// GBK: lead bytes 81..FE; second bytes 40..7E and 80..FE.
const ByteSet kLeadBytes = Range(0x81, 0xFE);
// A byte of 0x80 or more is taken as a lead by Literal whatever its value, but '.' and negated
// classes build their pairs only from these two sets.
const ByteSet kTrailBytes = Range(0x40, 0x7E) | Range(0x80, 0xFE);

ByteSet Digits() { return Range('0', '9'); }
ByteSet WordBytes() { return Range('0', '9') | Range('A', 'Z') | Range('a', 'z') | Range('_', '_'); }
ByteSet Spaces() { return Range('\t', '\r') | Range(' ', ' '); }

// The bytes that a backslash may escape as themselves; the space counts here as well.
bool IsAsciiPunctuation(unsigned char c) {
  return (c >= 0x21 && c <= 0x2F) || (c >= 0x3A && c <= 0x40) || (c >= 0x5B && c <= 0x60) ||
         (c >= 0x7B && c <= 0x7E) || c == ' ';
}

}  // namespace

// A recursive descent parser over the pattern text. Its first failure is kept in problem_, and
// each rule stops once Ok() is false, so the caller sees that first problem.
class StreamRegex::Parser {
 public:
  Parser(std::string_view text, std::vector<ByteSet>& sets) : text_(text), sets_(sets) {}

  // The syntax tree of the whole text; kNone when it is one.
  Problem Parse(Node& tree) {
    // Depth 0 is the top level; each group adds one, up to kMaxNesting.
    tree = Alternation(0);
    if (problem_ == Problem::kNone && pos_ != text_.size()) problem_ = Problem::kSyntax;  // a stray ')'
    return problem_;
  }

 private:
  // One byte, or a double-byte character, or a set of either, as a class
  // item or literal gives it.
  struct Item {
    // kPair holds a lead and its second byte; kSet comes only from \d \w \s and their negations.
    enum Kind { kByte, kPair, kSet } kind = kByte;
    unsigned value = 0;  // the byte, or lead << 8 | trail
    ByteSet set;
  };

  bool Ok() const { return problem_ == Problem::kNone; }
  // Only the first problem is kept: after a kTooLarge from Counts, the kSyntax Fail() that Atom
  // then raises is dropped.
  void Fail(Problem problem = Problem::kSyntax) {
    if (Ok()) problem_ = problem;
  }
  bool AtEnd() const { return pos_ >= text_.size(); }
  unsigned char At(std::size_t pos) const { return static_cast<unsigned char>(text_[pos]); }

  // The index returned is where NfaState::set will point; the sets are never removed, so an index
  // stays valid for the regex's whole life.
  int AddSet(const ByteSet& set) {
    sets_.push_back(set);
    return static_cast<int>(sets_.size()) - 1;
  }
  Node SetNode(const ByteSet& set) {
    Node node;
    node.kind = Node::kSet;
    node.set = AddSet(set);
    return node;
  }
  // A double-byte character: a lead from `leads` followed by a second byte from `trails`.
  Node PairNode(const ByteSet& leads, const ByteSet& trails) {
    Node node;
    node.kind = Node::kSeq;
    node.kids.push_back(SetNode(leads));
    node.kids.push_back(SetNode(trails));
    return node;
  }

  Node Alternation(int depth) {
    Node alt;
    alt.kind = Node::kAlt;
    alt.kids.push_back(Sequence(depth));
    while (Ok() && !AtEnd() && text_[pos_] == '|') {
      ++pos_;
      alt.kids.push_back(Sequence(depth));
    }
    // A single branch is returned as is, so "ab" yields a plain kSeq and no one-kid kAlt.
    if (alt.kids.size() == 1) return std::move(alt.kids.front());
    return alt;
  }

  Node Sequence(int depth) {
    Node seq;
    seq.kind = Node::kSeq;
    // An empty branch such as the right of "a|" gives an empty kSeq; the constructor then rejects
    // it as kMatchesEmpty.
    while (Ok() && !AtEnd() && text_[pos_] != '|' && text_[pos_] != ')') {
      Node atom = Atom(depth);
      if (!Ok()) break;
      int min = 0;
      int max = 0;
      if (Quantifier(min, max)) {
        Node repeat;
        repeat.kind = Node::kRepeat;
        repeat.min = min;
        repeat.max = max;
        repeat.kids.push_back(std::move(atom));
        atom = std::move(repeat);
        // After a lazy '?' a further quantifier is still an error, so "a*?" is accepted but "a**"
        // and "a*?*" fail.
        if (!AtEnd() && text_[pos_] == '?') ++pos_;  // lazy: the same for earliest matches
        int again_min = 0;
        int again_max = 0;
        if (Ok() && Quantifier(again_min, again_max)) Fail();
      }
      if (!Ok()) break;
      seq.kids.push_back(std::move(atom));
    }
    return seq;
  }

  // Reads a repeat at the position: *, +, ? or a complete {n}, {n,}, {n,m}.
  bool Quantifier(int& min, int& max) {
    if (AtEnd()) return false;
    const char c = text_[pos_];
    if (c == '*' || c == '+' || c == '?') {
      ++pos_;
      min = c == '+' ? 1 : 0;
      max = c == '?' ? 1 : -1;
      return true;
    }
    // A '{' that does not start complete counts returns false with pos_ unchanged, and the
    // following Atom reads it as a literal.
    return c == '{' && Counts(min, max);
  }

  // "{n}", "{n,}" or "{n,m}" at the position; anything else is no repeat and
  // its "{" a literal byte.
  bool Counts(int& min, int& max) {
    std::size_t pos = pos_ + 1;
    auto number = [&](int& value) {
      const std::size_t first = pos;
      long long n = 0;
      while (pos < text_.size() && text_[pos] >= '0' && text_[pos] <= '9') {
        // The value is capped at 1000000 so that long digit runs cannot overflow; anything above
        // kMaxRepeat then fails as kTooLarge.
        n = std::min<long long>(n * 10 + (text_[pos] - '0'), 1000000);
        ++pos;
      }
      value = static_cast<int>(n);
      return pos > first;
    };
    if (!number(min)) return false;
    max = min;
    if (pos < text_.size() && text_[pos] == ',') {
      ++pos;
      // "{n,}" has no upper count: max -1 means no limit, as in Node.
      if (!number(max)) max = -1;
    }
    if (pos >= text_.size() || text_[pos] != '}') return false;
    pos_ = pos + 1;
    // The counts are consumed even when they fail, so "a{5,2}" fails as kSyntax and "a{2000}" as
    // kTooLarge.
    if (min > kMaxRepeat || max > kMaxRepeat) {
      Fail(Problem::kTooLarge);
    } else if (max >= 0 && max < min) {
      Fail();
    }
    return true;
  }

  Node Atom(int depth) {
    const unsigned char c = At(pos_);
    if (c == '(') {
      if (depth >= kMaxNesting) {
        Fail(Problem::kTooLarge);
        return {};
      }
      ++pos_;
      // "(?:" is read the same as "(": groups capture nothing here.
      if (text_.substr(pos_).starts_with("?:")) pos_ += 2;
      Node inner = Alternation(depth + 1);
      if (Ok() && (AtEnd() || text_[pos_] != ')')) Fail();
      // Steps past the ')' even after a failure; parsing stops anyway because Ok() is false.
      ++pos_;
      return inner;
    }
    int min = 0;
    int max = 0;
    const std::size_t before = pos_;
    // A quantifier with nothing before it, or an anchor, is an error; Counts may have moved pos_
    // past "{n}", so it is set back first.
    if (c == '*' || c == '+' || c == '?' || c == '^' || c == '$' || (c == '{' && Counts(min, max))) {
      pos_ = before;
      Fail();
      return {};
    }
    if (c == '.') {
      ++pos_;
      Node dot;
      dot.kind = Node::kAlt;
      // Any single byte or any lead and second byte pair; both branches may hold at once, but only
      // the earliest match counts.
      dot.kids.push_back(SetNode(ByteSet().set()));
      dot.kids.push_back(PairNode(kLeadBytes, kTrailBytes));
      return dot;
    }
    if (c == '[') return Class();
    Item item = c == '\\' ? Escape(false) : Literal();
    if (!Ok()) return {};
    return ItemNode(item);
  }

  Node ItemNode(const Item& item) {
    if (item.kind == Item::kSet) return SetNode(item.set);
    if (item.kind == Item::kByte) return SetNode(ByteSet().set(item.value));
    return PairNode(ByteSet().set(item.value >> 8), ByteSet().set(item.value & 0xFF));
  }

  // A byte, or a double-byte character read as the program reads GBK.
  Item Literal() {
    Item item;
    const unsigned char c = At(pos_);
    // A byte of 0x80 or more that is not the last byte is paired with the byte after it, whatever
    // that byte is; a high byte at the very end stays a single byte.
    if (c >= 0x80 && pos_ + 1 < text_.size()) {
      item.kind = Item::kPair;
      item.value = static_cast<unsigned>(c) << 8 | At(pos_ + 1);
      pos_ += 2;
    } else {
      item.value = c;
      ++pos_;
    }
    return item;
  }

  // The escape at the position (a backslash), in a class or not.
  Item Escape(bool in_class) {
    Item item;
    ++pos_;
    if (AtEnd()) {
      Fail();
      return item;
    }
    const unsigned char c = At(pos_);
    // A backslash before a high byte just escapes that character, which is read as Literal reads
    // it.
    if (c >= 0x80) return Literal();
    ++pos_;
    item.kind = Item::kSet;
    switch (c) {
      case 'd': item.set = Digits(); return item;
      case 'D': item.set = ~Digits(); return item;
      case 'w': item.set = WordBytes(); return item;
      case 'W': item.set = ~WordBytes(); return item;
      case 's': item.set = Spaces(); return item;
      case 'S': item.set = ~Spaces(); return item;
      default: break;
    }
    item.kind = Item::kByte;
    switch (c) {
      case 'n': item.value = '\n'; return item;
      case 'r': item.value = '\r'; return item;
      case 't': item.value = '\t'; return item;
      case 'f': item.value = '\f'; return item;
      case 'v': item.value = '\v'; return item;
      case '0': item.value = 0; return item;
      case 'x':
        // Exactly two hex digits must follow; "\x4" or "\xZZ" fails. AsciiHexValue is taken as
        // negative for anything that is not a hex digit.
        if (pos_ + 1 < text_.size() && AsciiHexValue(text_[pos_]) >= 0 && AsciiHexValue(text_[pos_ + 1]) >= 0) {
          item.value = static_cast<unsigned>(AsciiHexValue(text_[pos_]) << 4 | AsciiHexValue(text_[pos_ + 1]));
          pos_ += 2;
          return item;
        }
        break;
      default:
        // '-' may be escaped only inside a class; other letters and digits, such as \b or \1,
        // fail.
        if (IsAsciiPunctuation(c) || (in_class && c == '-')) {
          item.value = c;
          return item;
        }
        break;
    }
    Fail();
    return item;
  }

  Node Class() {
    ++pos_;  // '['
    bool negate = false;
    if (!AtEnd() && text_[pos_] == '^') {
      negate = true;
      ++pos_;
    }
    ByteSet singles;
    // Listed double-byte characters grouped by lead byte, one set of second bytes for each lead.
    std::vector<std::pair<unsigned, ByteSet>> pairs;  // lead, its second bytes
    auto add_pair = [&](unsigned code) {
      const unsigned lead = code >> 8;
      for (auto& [pair_lead, trails] : pairs) {
        if (pair_lead == lead) {
          trails.set(code & 0xFF);
          return;
        }
      }
      pairs.emplace_back(lead, ByteSet().set(code & 0xFF));
    };
    bool first = true;
    while (Ok()) {
      if (AtEnd()) {
        Fail();
        break;
      }
      // A ']' as the first item is a literal, so "[]a]" lists ']' and 'a'.
      if (text_[pos_] == ']' && !first) {
        ++pos_;
        break;
      }
      first = false;
      const Item low = text_[pos_] == '\\' ? Escape(true) : Literal();
      if (!Ok()) break;
      // A '-' just before ']' is a literal, as in "[a-]".
      if (pos_ + 1 < text_.size() && text_[pos_] == '-' && text_[pos_ + 1] != ']') {
        ++pos_;
        const Item high = text_[pos_] == '\\' ? Escape(true) : Literal();
        if (!Ok()) break;
        // Ranges need two bytes or two pairs in ascending order; a class shorthand such as \d
        // cannot be a range end.
        if (low.kind == Item::kSet || high.kind != low.kind || high.value < low.value) {
          Fail();
          break;
        }
        if (low.kind == Item::kByte) {
          singles |= Range(low.value, high.value);
        } else {
          // A pair range runs through whole codes, lead then second byte; codes whose low byte is
          // not a valid second byte (for example 0x7F or 0xFF) are skipped. Between 0x81FE and
          // 0x8240, only those two ends are kept.
          for (unsigned code = low.value; code <= high.value; ++code) {
            if (kTrailBytes.test(code & 0xFF)) add_pair(code);
          }
        }
      } else if (low.kind == Item::kSet) {
        singles |= low.set;
      } else if (low.kind == Item::kByte) {
        singles.set(low.value);
      } else {
        add_pair(low.value);
      }
    }
    if (!Ok()) return {};
    if (negate) {
      // A byte that starts a listed character would otherwise match alone
      // and let the character's second byte match after it.
      // Every other double-byte character matches as one unit.
      singles.flip();
      ByteSet other_leads = kLeadBytes;
      // For a lead that has listed characters, its second bytes become the valid ones that were
      // not listed. A lead that loses every second byte gives no branch below.
      for (auto& [lead, trails] : pairs) {
        singles.reset(lead);
        other_leads.reset(lead);
        trails = kTrailBytes & ~trails;
      }
      // Leads with no listed character match any valid second byte.
      for (unsigned lead = 0x81; lead <= 0xFE; ++lead) {
        if (other_leads.test(lead)) pairs.emplace_back(lead, kTrailBytes);
      }
    }
    Node alt;
    alt.kind = Node::kAlt;
    if (singles.any()) alt.kids.push_back(SetNode(singles));
    // Leads with the same second bytes share one branch.
    std::vector<std::pair<ByteSet, ByteSet>> groups;  // second bytes, leads
    for (const auto& pair : pairs) {
      const ByteSet& trails = pair.second;
      if (trails.none()) continue;
      auto group = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == trails; });
      if (group == groups.end()) {
        groups.emplace_back(trails, ByteSet().set(pair.first));
      } else {
        group->second.set(pair.first);
      }
    }
    for (const auto& [trails, leads] : groups) alt.kids.push_back(PairNode(leads, trails));
    // An empty class, such as the negation of every byte, compiles to a set that no byte passes.
    if (alt.kids.empty()) return SetNode(ByteSet());  // matches nothing
    if (alt.kids.size() == 1) return std::move(alt.kids.front());
    return alt;
  }

  std::string_view text_;
  std::vector<ByteSet>& sets_;
  std::size_t pos_ = 0;
  Problem problem_ = Problem::kNone;
};

StreamRegex::StreamRegex(std::string_view pattern) {
  // A pattern too long is refused before parsing; the regex then never matches.
  if (pattern.size() > kMaxPatternBytes) {
    problem_ = Problem::kTooLarge;
    return;
  }
  Node tree;
  problem_ = Parser(pattern, sets_).Parse(tree);
  if (problem_ != Problem::kNone) return;
  // The kMatch state is made first, so Compile can link the pattern's end to it.
  const int match = NewState({NfaState::kMatch});
  start_ = Compile(tree, match);
  if (problem_ != Problem::kNone) return;
  // marks_ is sized only now, since AddClosure indexes it by NFA state.
  marks_.assign(nfa_.size(), 0);
  std::vector<int> first;
  ++mark_;
  AddClosure(start_, first);
  std::sort(first.begin(), first.end());
  // If the start's closure already holds the match state, the empty text matches, and each byte
  // would match.
  if (std::binary_search(first.begin(), first.end(), match)) {
    problem_ = Problem::kMatchesEmpty;
    return;
  }
  // This first DFA state is index 0, which Step and Reset go back to.
  AddDfaState(std::move(first));
}

int StreamRegex::NewState(NfaState state) {
  // Hitting the limit sets kTooLarge and returns 0; Compile then stops at its first check, and the
  // constructor gives up.
  if (nfa_.size() >= static_cast<std::size_t>(kMaxStates)) {
    problem_ = Problem::kTooLarge;
    return 0;
  }
  nfa_.push_back(state);
  return static_cast<int>(nfa_.size()) - 1;
}

// Built back to front: each part is compiled with the state that follows it,
// so no list of dangling arrows is needed.
int StreamRegex::Compile(const Node& node, int next) {
  if (problem_ != Problem::kNone) return 0;
  switch (node.kind) {
    case Node::kSet:
      return NewState({NfaState::kByte, next, -1, node.set});
    case Node::kSeq:
      // Each kid is compiled with the start of the kid after it as its next state, so the last kid
      // leads to `next`.
      for (auto kid = node.kids.rbegin(); kid != node.kids.rend(); ++kid) next = Compile(*kid, next);
      return next;
    case Node::kAlt: {
      int start = Compile(node.kids.back(), next);
      // Each earlier branch is put in front of the rest with a split: "a|b|c" gives split(a,
      // split(b, c)).
      for (std::size_t k = node.kids.size() - 1; k-- > 0;) {
        const int branch = Compile(node.kids[k], next);
        start = NewState({NfaState::kSplit, branch, start});
      }
      return start;
    }
    case Node::kRepeat: {
      const Node& body = node.kids.front();
      int start = next;
      if (node.max < 0) {
        // The loop's first way is not known until the body is compiled with the loop as its next
        // state, so it is filled in just after.
        const int loop = NewState({NfaState::kSplit, -1, next});
        if (problem_ != Problem::kNone) return 0;
        const int body_start = Compile(body, loop);
        nfa_[static_cast<std::size_t>(loop)].out = body_start;
        start = loop;
      } else {
        // For {n,m}, the m-n optional copies are chained, and each may leave for `next` at once.
        // For "a{2,3}" this gives a, a, then split(a, next).
        for (int k = node.min; k < node.max && problem_ == Problem::kNone; ++k) {
          start = NewState({NfaState::kSplit, Compile(body, start), next});
        }
      }
      // The required copies go in front; "a+" is one "a" before the loop. Each copy adds the
      // body's states again, which is how large counts reach kMaxStates.
      for (int k = 0; k < node.min && problem_ == Problem::kNone; ++k) start = Compile(body, start);
      return start;
    }
  }
  return next;
}

// Skips negative states and those already marked with mark_. A state is added to `out` once per
// mark_ value, and only kByte and kMatch states are added, as splits take no byte.
void StreamRegex::AddClosure(int state, std::vector<int>& out) {
  stack_.push_back(state);
  while (!stack_.empty()) {
    const int s = stack_.back();
    stack_.pop_back();
    if (s < 0 || marks_[static_cast<std::size_t>(s)] == mark_) continue;
    marks_[static_cast<std::size_t>(s)] = mark_;
    const NfaState& nfa = nfa_[static_cast<std::size_t>(s)];
    if (nfa.kind == NfaState::kSplit) {
      stack_.push_back(nfa.out1);
      stack_.push_back(nfa.out);
    } else {
      out.push_back(s);
    }
  }
}

int StreamRegex::AddDfaState(std::vector<int> nfa) {
  DfaState state;
  // The same sorted list is both the state's content and its key in dfa_index_, which finds a
  // state already built.
  state.nfa = nfa;
  state.next.fill(kUnknown);
  dfa_.push_back(std::move(state));
  const int index = static_cast<int>(dfa_.size()) - 1;
  dfa_index_.emplace(std::move(nfa), index);
  return index;
}

// The states after `byte` from DFA state `from`, found the slow way once and
// then kept.
int StreamRegex::Transition(int from, unsigned char byte) {
  std::vector<int> reached;
  // A single mark for this whole step keeps `reached` free of duplicates, so the sorted list is
  // one key per set of states.
  ++mark_;
  bool matched = false;
  for (const int s : dfa_[static_cast<std::size_t>(from)].nfa) {
    const NfaState& nfa = nfa_[static_cast<std::size_t>(s)];
    if (nfa.kind == NfaState::kMatch) continue;
    // kMatch states take no byte, so only kByte states whose set holds the byte move on.
    if (sets_[static_cast<std::size_t>(nfa.set)].test(byte)) AddClosure(nfa.out, reached);
  }
  for (const int s : reached) matched = matched || nfa_[static_cast<std::size_t>(s)].kind == NfaState::kMatch;
  // Reaching the match state ends the match here. Step then restarts at state 0, so the bytes that
  // follow are not added to this match.
  int to = kMatched;
  if (!matched) {
    // A match may start at every byte: the start's states join each step.
    AddClosure(start_, reached);
    std::sort(reached.begin(), reached.end());
    const auto known = dfa_index_.find(reached);
    if (known != dfa_index_.end()) {
      to = known->second;
    } else {
      // The start state's list is moved out before clearing; it then becomes index 0 again, and
      // the new state index 1.
      if (dfa_.size() >= kMaxDfaStates) {
        // Start the cache again with the start state (always state 0).
        std::vector<int> first = std::move(dfa_.front().nfa);
        dfa_.clear();
        dfa_index_.clear();
        AddDfaState(std::move(first));
        const int index = AddDfaState(std::move(reached));
        return index;  // `from` is gone, so nothing to note in it
      }
      to = AddDfaState(std::move(reached));
    }
  }
  dfa_[static_cast<std::size_t>(from)].next[byte] = to;
  return to;
}

bool StreamRegex::Step(unsigned char byte) {
  if (problem_ != Problem::kNone) return false;
  // Once an arrow is cached, each later byte from this state costs only this look-up.
  int next = dfa_[static_cast<std::size_t>(current_)].next[byte];
  if (next == kUnknown) next = Transition(current_, byte);
  // After a match the watch starts afresh, so the next byte can start a new match but belongs to
  // no earlier one.
  if (next == kMatched) {
    current_ = 0;
    return true;
  }
  current_ = next;
  return false;
}

}  // namespace quorvel

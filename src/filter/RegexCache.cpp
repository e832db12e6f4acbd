/*
 * Compiles PCRE2 patterns and caches the compiled code in a map keyed by the option bits and the
 * pattern text. One match-data block and one match context, holding the match and depth limits and
 * an optional JIT stack, are created with the cache and shared by every match. Find looks up or
 * compiles the pattern, then runs it under those limits, and Match wraps Find. Compiles and
 * CompileError compile afresh and never touch the cache. The cache is emptied all at once when it
 * reaches MaxEntries.
 */
#include "filter/RegexCache.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <unordered_map>

namespace mailmoat {
namespace {

struct TCodeFree {
  void operator()(pcre2_code* code) const { pcre2_code_free(code); }
};
using TCodePtr = std::unique_ptr<pcre2_code, TCodeFree>;

// For example, roCaseless|roWhole (value 9) gives PCRE2_CASELESS|PCRE2_ANCHORED|PCRE2_ENDANCHORED.
std::uint32_t Pcre2Options(TRegexOptions options) {
  std::uint32_t result = 0;
  if (options & roCaseless) result |= PCRE2_CASELESS;
  if (options & roMultiline) result |= PCRE2_MULTILINE;
  if (options & roExtended) result |= PCRE2_EXTENDED;
  if (options & roWhole) result |= PCRE2_ANCHORED | PCRE2_ENDANCHORED;
  return result;
}

std::string ErrorText(int code) {
  PCRE2_UCHAR buffer[256];
  // A negative result (an unknown code or a buffer too small) falls back to the bare number.
  if (pcre2_get_error_message(code, buffer, sizeof buffer) < 0) return "PCRE2 error " + std::to_string(code);
  return std::string(reinterpret_cast<const char*>(buffer));
}

}  // namespace

struct TRegexCache::TImpl {
  // An entry with a null code is a pattern that does not compile.
  std::unordered_map<std::string, TCodePtr> Codes;
  // Made with one ovector pair, because only the whole-match offsets are read.
  pcre2_match_data* MatchData = nullptr;
  pcre2_match_context* MatchContext = nullptr;
  pcre2_jit_stack* JitStack = nullptr;

  ~TImpl() {
    pcre2_match_data_free(MatchData);
    pcre2_match_context_free(MatchContext);
    pcre2_jit_stack_free(JitStack);
  }
};

TRegexCache::TRegexCache() : TRegexCache(TOptions{}) {
}

TRegexCache::TRegexCache(TOptions options) : Impl(std::make_unique<TImpl>()), Options(options) {
  Impl->MatchData = pcre2_match_data_create(1, nullptr);
  Impl->MatchContext = pcre2_match_context_create(nullptr);
  // A missing JIT stack is tolerated, but missing match data or a missing context leaves nothing
  // to match with.
  if (!Impl->MatchData || !Impl->MatchContext) throw std::bad_alloc();
  pcre2_set_match_limit(Impl->MatchContext, Options.MatchLimit);
  pcre2_set_depth_limit(Impl->MatchContext, Options.DepthLimit);
  if (Options.Jit) {
    // The default 32 KiB JIT stack fails some sane rules on long bodies.
    Impl->JitStack = pcre2_jit_stack_create(32 * 1024, 1024 * 1024, nullptr);
    if (Impl->JitStack) pcre2_jit_stack_assign(Impl->MatchContext, nullptr, Impl->JitStack);
  }
}

TRegexCache::~TRegexCache() = default;

namespace {

// Returns null when the pattern does not compile; the error code and offset are dropped here, and
// CompileError compiles again to report them.
TCodePtr CompilePattern(std::string_view pattern, TRegexOptions options, bool jit) {
  int error = 0;
  PCRE2_SIZE errorOffset = 0;
  TCodePtr code(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), Pcre2Options(options),
                              &error, &errorOffset, nullptr));
  // A failed JIT compilation leaves the interpreter, which is just slower.
  if (code && jit) pcre2_jit_compile(code.get(), PCRE2_JIT_COMPLETE);
  return code;
}

}  // namespace

bool TRegexCache::Find(std::string_view pattern, TRegexOptions options, std::string_view subject, TRegexMatch& match,
                       std::size_t start) {
  TCodePtr uncached;
  pcre2_code* code = nullptr;
  if (Options.Cache) {
    // The key is one option byte followed by the pattern, so the same pattern under two option
    // sets gets two entries.
    std::string key(1, static_cast<char>(options));
    key.append(pattern);
    auto it = Impl->Codes.find(key);
    if (it == Impl->Codes.end()) {
      // Clearing before the insert keeps Size() at or below MaxEntries.
      if (Impl->Codes.size() >= MaxEntries) Impl->Codes.clear();
      ++CompileCount;
      // A failed compile is stored as null, so the same bad pattern is not compiled again.
      it = Impl->Codes.emplace(std::move(key), CompilePattern(pattern, options, Options.Jit)).first;
    }
    code = it->second.get();
  } else {
    ++CompileCount;
    uncached = CompilePattern(pattern, options, Options.Jit);
    code = uncached.get();
  }
  // An offset past the end would make pcre2_match return an error, which below would become a
  // throw.
  if (!code || start > subject.size()) return false;

  const int rc = pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), start, 0,
                             Impl->MatchData, Impl->MatchContext);
  if (rc == PCRE2_ERROR_NOMATCH) return false;
  // Reaching the match or depth limit lands here.
  if (rc < 0) throw ERegexError(ErrorText(rc));
  const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(Impl->MatchData);
  // \K in a lookbehind can put the end before the start; such a match has no text.
  match.Offset = ovector[0];
  match.Length = ovector[1] > ovector[0] ? ovector[1] - ovector[0] : 0;
  return true;
}

bool TRegexCache::Match(std::string_view pattern, TRegexOptions options, std::string_view subject,
                        std::string* matched) {
  TRegexMatch match;
  if (!Find(pattern, options, subject, match)) return false;
  if (matched) matched->assign(subject.substr(match.Offset, match.Length));
  return true;
}

bool TRegexCache::Compiles(std::string_view pattern, TRegexOptions options) {
  // This uses neither the cache nor JIT, and it does not count toward Compilations().
  return CompilePattern(pattern, options, false) != nullptr;
}

std::string TRegexCache::CompileError(std::string_view pattern, TRegexOptions options) {
  int error = 0;
  PCRE2_SIZE errorOffset = 0;
  TCodePtr code(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), Pcre2Options(options),
                              &error, &errorOffset, nullptr));
  if (code) return {};
  return ErrorText(error) + " at offset " + std::to_string(errorOffset);
}

void TRegexCache::Clear() {
  Impl->Codes.clear();
}

std::size_t TRegexCache::Size() const {
  return Impl->Codes.size();
}

}  // namespace mailmoat

// Script compile speed: a generated 200,000-line text with "#define" lines,
// nested calls and loop bodies compiled into a fresh program, beside a plain
// lexer pass over the same text in the same run (one scan that splits at
// white space and the five punctuation characters and counts lines; no
// macros, no keyword lookup). The compile should cost at most ten plain passes.
//
// Counters: lines_per_second.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "script/script.h"
#include "script/script_lexer.h"
#include "writers/script_text_writer.h"

namespace {

constexpr int kLines = 200000;

const std::string& Text() {
    static const std::string text = MakeScriptText(2026, kLines);
    return text;
}

int CountLines(const std::string& text) {
    int lines = 1;
    for (char c : text)
        lines += c == '\n';
    return lines;
}

bool IsCut(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f' || c == '(' ||
           c == ')' || c == ',' || c == ':' || c == '=';
}

void PlainPass(benchmark::State& state) {
    const std::string& text = Text();
    for (auto _ : state) {
        std::size_t tokens = 0;
        int lines = 1;
        bool inToken = false;
        for (char c : text) {
            lines += c == '\n';
            bool cut = IsCut(c);
            if (!cut && !inToken)
                ++tokens;
            else if (cut && c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\v' && c != '\f')
                ++tokens;
            inToken = !cut;
        }
        benchmark::DoNotOptimize(tokens);
        benchmark::DoNotOptimize(lines);
    }
    state.counters["lines_per_second"] =
        benchmark::Counter(static_cast<double>(CountLines(text)) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
}

// The compile's first two stages on their own, to show where its time goes.
void MacroPassAndTokens(benchmark::State& state) {
    const std::string& text = Text();
    for (auto _ : state) {
        std::string expanded = text;
        SSCError error;
        SSCTokenList list;
        if (!RunMacroPass(expanded, error) || !TokenizeText(std::move(expanded), list, error)) {
            state.SkipWithError(error.text.c_str());
            return;
        }
        benchmark::DoNotOptimize(list.Size());
    }
    state.counters["lines_per_second"] =
        benchmark::Counter(static_cast<double>(CountLines(text)) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
}

void Compile(benchmark::State& state) {
    const std::string& text = Text();
    for (auto _ : state) {
        CScript program;
        if (!program.LoadText(text)) {
            state.SkipWithError(program.GetLastError().text.c_str());
            return;
        }
        benchmark::DoNotOptimize(program.GetBlocks().size());
    }
    state.counters["lines_per_second"] =
        benchmark::Counter(static_cast<double>(CountLines(text)) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
}

} // namespace

BENCHMARK(PlainPass)->Unit(benchmark::kMillisecond);
BENCHMARK(MacroPassAndTokens)->Unit(benchmark::kMillisecond);
BENCHMARK(Compile)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();

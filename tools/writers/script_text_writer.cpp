/*
 * Builds script text from a seeded number generator. MakeScriptText writes a fixed header, a
 * start-up script and then whole scripts until the line target is met, while Writer collects the
 * text, counts its lines and draws the statements and expressions. Names used in the statements,
 * such as x, u, g and the macros, come from the header, so a change to one needs the other.
 */
#include "writers/script_text_writer.h"

namespace {

class Lcg {
public:
    explicit Lcg(std::uint32_t seed) : state_(seed * 2654435761u + 1u) {}
    std::uint32_t Next(std::uint32_t bound) {
        state_ = state_ * 1664525u + 1013904223u;
        // Drops the low eight bits, because the lowest bits of such a generator repeat after very
        // few steps. The result lies in 0 ... bound - 1, and bound must not be 0.
        return (state_ >> 8) % bound;
    }

private:
    std::uint32_t state_;
};

struct Writer {
    std::string out;
    int lines = 0;
    Lcg random;
    explicit Writer(std::uint32_t seed) : random(seed) {}

    void Line(const std::string& text) {
        out += text;
        out += '\n';
        ++lines;
    }
    std::string Number() { return std::to_string(random.Next(100)); }
    // A float expression, nested `depth` calls deep at most.
    std::string Float(int depth) {
        // At depth 0 only the first three cases, which hold no calls, can be drawn; this ends the
        // recursion.
        switch (depth > 0 ? random.Next(6) : random.Next(3)) {
        case 0:
            return Number();
        case 1:
            return "x";
        case 2:
            return "MDELAY";
        case 3:
            return "Random(" + Float(depth - 1) + ")";
        case 4:
            return "Add(" + Float(depth - 1) + ", " + Float(depth - 1) + ")";
        default:
            return "Mul(" + Float(depth - 1) + ", GetX(u))";
        }
    }
    void Statement(const std::string& indent, bool inScript, int depth) {
        // Case 10, Sleep(p), is drawn only inside a script, since the start-up script has no
        // parameter p.
        switch (random.Next(inScript ? 11 : 10)) {
        case 0:
            Line(indent + "Sleep(" + Float(3) + ")");
            break;
        case 1:
            Line(indent + "MoveToPoint(MUNIT, " + Float(1) + ", " + Number() + ".5)");
            break;
        case 2:
            Line(indent + "x = Add(x, " + Float(2) + ")");
            break;
        case 3:
            // Loops nest at most three deep, at depths 0, 1 and 2. The inner statement is drawn
            // with inScript false, so p does not appear in a loop body.
            if (depth < 3) {
                Line(indent + "For(u, MGROUP) (");
                Statement(indent + "  ", false, depth + 1);
                Line(indent + "  KillUnit(u)");
                Line(indent + ")");
            } else {
                Line(indent + "Idle(u)");
            }
            break;
        case 4:
            Line(indent + "ConsoleString(\"line " + Number() + ", (quoted)\")");
            break;
        case 5:
            Line(indent + "// a note about " + Number());
            break;
        case 6:
            Line(indent + "/* block " + Number() + " */ WaitSegment(1)");
            break;
        case 7:
            Line(indent + "ForIf(u, g, IsAlive(u)) ( Idle(u) )");
            break;
        case 8:
            Line(indent + "s = \"name" + Number() + "\"");
            break;
        case 9:
            Line(indent + "g = GroupAdd(g, UnitSee(u))");
            break;
        default:
            Line(indent + "Sleep(p)");
            break;
        }
    }
};

} // namespace

std::string MakeScriptText(std::uint32_t seed, int lines) {
    Writer w(seed);
    w.Line("// generated script " + std::to_string(seed));
    w.Line("#define MDELAY " + std::to_string(1 + w.random.Next(9)));
    w.Line("#define MUNIT u");
    w.Line("#define MGROUP g");
    w.Line("GlobalVars( x : float, s : string, u : object, g : group )");
    w.Line("DeclareScript Later( p : float )");
    w.Line("WorldScript(");
    for (int i = 0; i < 4; ++i)
        w.Statement("  ", false, 0);
    w.Line(")");
    int script = 0;
    // The target is tested between whole scripts, so the text can overshoot it, and a small target
    // still gets the header, the start-up script and Later.
    while (w.lines < lines) {
        const std::string name = "S" + std::to_string(script++);
        w.Line("Script " + name + "( p : float, t : string ) (");
        int sections = 1 + static_cast<int>(w.random.Next(2));
        for (int s = 0; s < sections; ++s) {
            w.Line("  if ( IsGreater(p, " + w.Float(2) + ") IsNight() ) then (");
            int statements = 4 + static_cast<int>(w.random.Next(12));
            for (int i = 0; i < statements; ++i)
                w.Statement("    ", true, 0);
            w.Line("  )");
        }
        w.Line(")");
    }
    // Supplies the body of the script declared in the header.
    w.Line("Script Later( if ( IsNight() ) then ( Sleep(p) KillScript() ) )");
    return w.out;
}

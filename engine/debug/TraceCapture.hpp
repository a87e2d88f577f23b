#pragma once
// Whether Console::enable takes over the trace output (Yes) or leaves it alone (No).

namespace cg {

enum class TraceCapture { No, Yes };

} // namespace cg

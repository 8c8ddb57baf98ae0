// Functions nested as deep as rustc compiles, one per construct, shared by the depth tests
// and the stack benchmark: the figures are the deepest that rustc 1.95 compiles (measured in
// bench/nesting/).
#pragma once

#include <cstddef>
#include <string>

namespace qv::deep {

// The smallest stack a host gives the macro; the sanitizers' frames need more.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr size_t kHostStack = size_t{16} << 20;
#else
inline constexpr size_t kHostStack = size_t{2} << 20;
#endif

// n must not be negative, since the cast would turn -1 into a huge size for reserve(). Zero gives
// an empty string, and repeat("ab ", 2) gives "ab ab ".
inline std::string repeat(const std::string& s, int n) {
  std::string out;
  out.reserve(s.size() * static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// One way of nesting, with the source text that shows it. make is a plain function pointer, so the
// lambdas in the table cannot capture; the depth comes in as n, which lets a caller ask for more
// or less than rustc_depth.
struct DeepFunction {
  const char* name;
  int rustc_depth;  // the deepest that rustc 1.95 compiles
  std::string (*make)(int n);
};

// n counts the repeated piece, not the total nesting: "blocks" with n = 2 gives `fn f() { { { 0 }
// } }`, where the function's own body lies outside the two blocks. A new row must close as many
// pieces as it opens.
inline const DeepFunction kDeepFunctions[] = {
    {"blocks", 776,
     [](int n) { return "fn f() { " + repeat("{ ", n) + "0" + repeat(" }", n) + " }"; }},
    {"parens", 1184,
     [](int n) { return "fn f() { " + repeat("(", n) + "0" + repeat(")", n) + " }"; }},
    {"closures", 1184, [](int n) { return "fn f() { let _c = " + repeat("|| ", n) + "0; }"; }},
    {"unary", 5440, [](int n) { return "fn f() -> i32 { " + repeat("- ", n) + "1 }"; }},
    {"refs", 2944, [](int n) { return "fn f() { let _x = " + repeat("& ", n) + "0; }"; }},
    {"ref_types", 3456, [](int n) { return "fn f(_x: " + repeat("& ", n) + "u8) {}"; }},
    {"nested_ifs", 720,
     [](int n) {
       // Nests in the then branch, unlike else_ifs, which chains at the else. With n = 2 the body
       // is `if b { if b { 0 } else { 1 } } else { 1 }`.
       return "fn f() { " + repeat("if b { ", n) + "0" + repeat(" } else { 1 }", n) + " }";
     }},
    {"else_ifs", 12800,
     [](int n) { return "fn f() { " + repeat("if x == 0 { 0 } else ", n) + "{ 1 } }"; }},
    {"matches", 856,
     [](int n) {
       return "fn f() { " + repeat("match x { _ => ", n) + "0" + repeat(" }", n) + " }";
     }},
    {"binary_chain", 5312, [](int n) { return "fn f() { x" + repeat(" + x", n) + " }"; }},
    {"method_chain", 5312, [](int n) { return "fn f() { x" + repeat(".clone()", n) + " }"; }},
    {"cast_chain", 5312, [](int n) { return "fn f() { x" + repeat(" as i32", n) + " }"; }},
    {"assign_chain", 2736, [](int n) { return "fn f() { _a = " + repeat("_a = ", n) + "(); }"; }},
    {"patterns", 2416,
     [](int n) { return "fn f() { let " + repeat("(", n) + "y" + repeat(")", n) + " = x; }"; }},
    {"fn_items", 568,
     [](int n) { return "fn f() { " + repeat("fn g() { ", n) + repeat("}", n) + " }"; }},
    {"fn_ptr_types", 2176, [](int n) { return "fn f(_x: " + repeat("fn() -> ", n) + "u8) {}"; }},
    {"generic_types", 4128,
     [](int n) { return "fn f(_x: " + repeat("Option<", n) + "u8" + repeat(">", n) + ") {}"; }},
    {"tuples", 1184,
     [](int n) { return "fn f() { let _x = " + repeat("(", n) + "0" + repeat(",)", n) + "; }"; }},
    {"arrays", 1032,
     [](int n) { return "fn f() { let _x = " + repeat("[", n) + "0" + repeat("]", n) + "; }"; }},
    {"tuple_types", 3616,
     [](int n) { return "fn f(_x: " + repeat("(", n) + "u8" + repeat(",)", n) + ") {}"; }},
    {"tuple_patterns", 1184,
     [](int n) { return "fn f() { let " + repeat("(", n) + "_y" + repeat(",)", n) + " = x; }"; }},
    {"path_generics", 4128,
     [](int n) {
       // The generics sit in an expression path here, where generic_types has them in a
       // parameter's type. With n = 2 the value is `Option::<Option::<u8>>::None`.
       return "fn f() { let _x = " + repeat("Option::<", n) + "u8" + repeat(">", n) + "::None; }";
     }},
};

// Nested calls as text; the depth tests build them as tokens instead (NestedCalls), as the
// compiler hands them over.
inline const DeepFunction kDeepCalls = {
    "calls", 5216,
    [](int n) { return "fn f() { " + repeat("g(", n) + "0" + repeat(")", n) + " }"; }};

}  // namespace qv::deep

// Build-time tool: turns a text file into a C++ string constant, so that scripts given to web
// views are static data of the program.
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

int main(int argc, char** argv) {
  if (argc != 5) {
    std::cerr << "usage: embed_text <input> <namespace> <function> <output.cpp>\n";
    return 1;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::cerr << "embed_text: cannot read " << argv[1] << "\n";
    return 1;
  }
  std::ostringstream buffer;
  buffer << in.rdbuf();
  const std::string text = buffer.str();
  std::ostringstream out;
  out << "// Generated from " << argv[1] << ". Do not edit.\n#include <string_view>\n\nnamespace " << argv[2]
      << " {\nnamespace {\nconst char kText[] = {";
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (i % 20 == 0) out << "\n  ";
    out << static_cast<int>(static_cast<signed char>(text[i])) << ",";
  }
  out << "\n  0};\n}  // namespace\n\nstd::string_view " << argv[3] << "() { return {kText, " << text.size()
      << "}; }\n\n}  // namespace " << argv[2] << "\n";
  std::ofstream file(argv[4], std::ios::binary | std::ios::trunc);
  file << out.str();
  return file ? 0 : 1;
}

# cmake -DIN=<benchmark source> -DOUT=<copy> -DNAME=<benchmark> -P KorvaneBenchMain.cmake
# Copies a benchmark's source with its main() renamed korvaneBenchMain_<NAME>, so that the
# benchmarks of a folder can be compiled in one program (KorvaneBenchmarks.cmake). Diagnostics and
# __FILE__ name the source itself.
file(READ "${IN}" text)
string(REGEX REPLACE "(^|\n)([ \t]*)int([ \t]+)main([ \t]*)\\(" "\\1\\2int\\3korvaneBenchMain_${NAME}\\4(" renamed "${text}")
if(renamed STREQUAL text)
    message(FATAL_ERROR "${IN}: no int main(...) to rename")
endif()
file(WRITE "${OUT}" "#line 1 \"${IN}\"\n${renamed}")

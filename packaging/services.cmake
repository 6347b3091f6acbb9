# Writes the services table the program reads: the system's, with its tabs turned into blanks.
#   cmake -DINPUT=/etc/services -DOUTPUT=<file> -P services.cmake
file(READ ${INPUT} table)
string(REPLACE "\t" " " table "${table}")
file(WRITE ${OUTPUT} "${table}")

#!/usr/bin/env bash
# What became of the one test that a ctest call ran, read from that call's
# log (Testing/Temporary/LastTest.log):
#   passed         it passed
#   crashed        its output names an unhandled exception, a page fault, an
#                  assertion or another crash
#   never-started  it failed having printed nothing at all, within its first
#                  seconds: Wine never started the process
#   failed         any other failure (a test that failed has failed)
# Only never-started may be run again; scripts/test.sh does that once.
set -euo pipefail
awk -v quick="${NEVER_STARTED_SECONDS:-10}" '
  /^Output:$/ && !seen { seen = 1; getline; inout = 1; next }
  inout && /^<end of output>$/ { inout = 0; next }
  inout { out = out $0 "\n"; next }
  /^Test time = / { t = $4 + 0; timed = 1 }
  /^Test Passed\.$/ { passed = 1 }
  END {
    if (passed) { print "passed"; exit }
    text = tolower(out)
    if (text ~ /unhandled exception|unhandled page fault|page fault|assertion|seh exception|terminate called|abnormal program termination|segmentation fault|starting debugger|stack overflow|access violation/) {
      print "crashed"; exit
    }
    if (seen && timed && t < quick && out !~ /[^ \t\r\n]/) { print "never-started"; exit }
    print "failed"
  }' "$1"

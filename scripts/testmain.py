"""Runs the unittest cases of a test file for ctest, which counts a test by its exit
status: 0 when every case passed, 1 when one failed or none ran, and SKIPPED when none
failed but some did not run (a case or a whole module skipped, as when a test needs
root), so that ctest shows the test as not run rather than passed. The tests' CMake
files give SKIPPED as their SKIP_RETURN_CODE."""

import sys
import unittest

SKIPPED = 77


def exit_status(result):
    """The exit status for a finished unittest result."""
    if not result.wasSuccessful():
        return 1
    if result.skipped:
        return SKIPPED
    if result.testsRun == 0:
        print("no test ran", file=sys.stderr)
        return 1
    return 0


def main(**kwargs):
    """unittest.main with the keyword arguments given, and the exit status above."""
    program = unittest.main(exit=False, **kwargs)
    sys.exit(exit_status(program.result))

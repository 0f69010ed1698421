# -*- coding: utf-8 -*-
#
# What zb-firmcast-cli's report lines and exit statuses say, as its manual
# page (zb-firmcast-cli(1): REPORT, PLANS, EXIT STATUS) gives them: one table
# of results, the plans of a check, and the exit statuses. The collection's
# tests hold these against the command line's own sources.

from __future__ import absolute_import, division, print_function
__metaclass__ = type

CLI_NAME = 'zb-firmcast-cli'

# Exit statuses.
EXIT_OK = 0            # every router answered, was planned or was upgraded
EXIT_FAILED = 1        # a router failed (for a list: at least one)
EXIT_USAGE = 2         # wrong usage, a refused file or password input
EXIT_SIGNAL_BASE = 128  # 128 + the signal that stopped the program
EXIT_INTERRUPTED = 130  # Ctrl-C (SIGINT)

# What a result means. DONE: the router is where the run wanted it (a
# success). REFUSED: left alone by policy (a newer revision, another
# model): not done, yet no failure of the rollout (it fails no wave's gate
# and counts toward no failure limit). FAILURE: the run failed the router.
# STOPPED: the run was stopped (a signal, its time limit). WRITTEN: the
# router was sent the new image and acknowledged it, whatever the verify
# found after.
DONE = 'done'
REFUSED = 'refused'
FAILURE = 'failure'
STOPPED = 'stopped'

RESULT_TABLE = (
    # (result, kind, written)
    ('ok', DONE, True),
    ('skipped', DONE, False),
    ('verified', DONE, True),
    ('failed', FAILURE, False),
    ('refused', REFUSED, False),
    ('not-verified', FAILURE, True),
    ('verify-timeout', FAILURE, True),
    ('verify-unknown', FAILURE, True),
    ('interrupted', STOPPED, False),
    ('timeout', STOPPED, False),
)

RESULTS = tuple(name for name, kind, written in RESULT_TABLE)
DONE_RESULTS = tuple(name for name, kind, written in RESULT_TABLE if kind == DONE)
FAILURE_RESULTS = tuple(name for name, kind, written in RESULT_TABLE if kind == FAILURE)
WRITTEN_RESULTS = tuple(name for name, kind, written in RESULT_TABLE if written)

# The plans of a router check (PLANS).
PLAN_UPGRADE = 'upgrade'
PLAN_SKIP = 'skip'
PLAN_REFUSE = 'refuse'
PLAN_UNREACHABLE = 'unreachable'
PLANS = (PLAN_UPGRADE, PLAN_SKIP, PLAN_REFUSE, PLAN_UNREACHABLE)

# Where a run ended (the report's phase): a list's router that never began
# has the phase not-started.
PHASE_NOT_STARTED = 'not-started'

# The router's TFTP host after the run (tftp_host_after).
TFTP_HOST_THIS_PC = 'this-pc'
TFTP_HOST_NONE = 'none'
TFTP_HOST_UNCHANGED = 'unchanged'
TFTP_HOST_RESTORED = 'restored'
TFTP_HOST_UNKNOWN = 'unknown'


def is_done(result):
    return result in DONE_RESULTS


def was_written(result):
    return result in WRITTEN_RESULTS


def never_started(report):
    """A router of a list that the run never began (the rollout stopped
    first, or an interrupt came before its turn): not a failure of its own."""
    return report.get('phase') == PHASE_NOT_STARTED

# -*- coding: utf-8 -*-
#
# One router's entry in the task's result, from its report line: whether it
# failed and whether it changed, in each of the three ways the module runs
# the program, and its revision before and after.
#   UPGRADE      the upgrade itself
#   CHECK_MODE   Ansible's check mode: the router check, which plans the
#                router as the upgrade would; the verdict is the upgrade's
#                to be (a router the upgrade would fail fails here too)
#   CHECK_ONLY   the router check as such (check_only): it fails only for a
#                router that did not answer, and changes nothing

from __future__ import absolute_import, division, print_function
__metaclass__ = type

from ansible_collections.zbfirmcast.router.plugins.module_utils.cli_report import error_text, line_code
from ansible_collections.zbfirmcast.router.plugins.module_utils.cli_results import (
    PHASE_NOT_STARTED, PLAN_REFUSE, PLAN_SKIP, PLAN_UNREACHABLE, PLAN_UPGRADE, is_done, never_started, was_written)

UPGRADE = 'upgrade'
CHECK_MODE = 'check mode'
CHECK_ONLY = 'check only'

# Phases in which nothing reached the router's flash memory: its revision
# is the one it had.
UNWRITTEN_PHASES = ('console', 'transfer', PHASE_NOT_STARTED)


def upgrade_verdict(line):
    """(failed, changed) of an upgrade's line."""
    result = line.get('result')
    failed = not is_done(result) and not never_started(line)
    return failed, was_written(result)


def check_mode_verdict(line):
    """(failed, changed) of a check's line in check mode: the upgrade's
    verdict to be. A router planned refuse (a downgrade, another model, a
    refused password) or unreachable would fail the upgrade; so would one
    the check could not plan. Only a router planned upgrade would change."""
    if never_started(line):
        return False, False
    plan = line.get('plan')
    return plan not in (PLAN_UPGRADE, PLAN_SKIP), plan == PLAN_UPGRADE


def check_only_verdict(line):
    """(failed, changed) of the router check as such: a router that did not
    answer fails it; one that answered (whatever its plan, even none when
    it refused the empty passwords of a check without any) does not."""
    if never_started(line):
        return False, False
    plan = line.get('plan')
    failed = plan == PLAN_UNREACHABLE if plan is not None else line.get('result') != 'ok'
    return failed, False


VERDICTS = {UPGRADE: upgrade_verdict, CHECK_MODE: check_mode_verdict, CHECK_ONLY: check_only_verdict}


def check_revisions(line, built_in):
    """(before, after) of a check's line: the revision its greeting showed,
    and the one the upgrade would leave (the built-in one for a router it
    would upgrade, its own for one it would skip or refuse)."""
    before = line.get('revision')
    plan = line.get('plan')
    if plan == PLAN_UPGRADE:
        return before, built_in
    if plan in (PLAN_SKIP, PLAN_REFUSE):
        return before, before
    return before, None


def upgrade_revisions(line, built_in):
    """(before, after) of an upgrade's line. After: the revision the verify
    read; without a verify, the built-in one once the router took the image
    whole; the one it had when nothing reached its flash memory; else
    unknown (None)."""
    before = line.get('revision_before')
    if line.get('revision_after') is not None:
        return before, line['revision_after']
    result = line.get('result')
    if result == 'ok':
        return before, built_in
    if result in ('skipped', 'refused') or line.get('phase') in UNWRITTEN_PHASES:
        return before, before
    return before, None


def needs_built_in_revision(lines, kind):
    """Whether some router's revision after is the built-in one: an upgrade
    that took the image without a verify, or a check's plan upgrade."""
    if kind == UPGRADE:
        return any(line.get('result') == 'ok' and line.get('revision_after') is None for line in lines)
    return any(line.get('plan') == PLAN_UPGRADE for line in lines)


def revisions(line, kind, built_in):
    return upgrade_revisions(line, built_in) if kind == UPGRADE else check_revisions(line, built_in)


def router_entry(entry, line, kind, built_in):
    """The router's entry in the task's result; line is its report line, or
    None when the program wrote none for it."""
    item = dict(address=entry['address'], site=entry.get('site'), result=None, plan=None, changed=False,
                failed=True, code=None, message='no report line for this router', report=line,
                revision_before=None, revision_after=None)
    if line is None:
        return item
    item['result'] = line.get('result')
    item['code'] = line_code(line)
    item['message'] = line.get('message') or ''
    if kind != UPGRADE:
        item['plan'] = line.get('plan')
    item['failed'], item['changed'] = VERDICTS[kind](line)
    item['revision_before'], item['revision_after'] = revisions(line, kind, built_in)
    return item


def failure_text(item):
    """What went wrong with a failed router, as the program says it."""
    if item['code'] not in (None, 0):
        return error_text(item['code'], item['message'])
    if item['plan'] is not None:
        return 'planned %s' % item['plan']
    return item['result'] or item['message']

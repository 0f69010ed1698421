# -*- coding: utf-8 -*-
# Each router's verdict (failed, changed) and its revisions before and
# after, from report lines as the program writes them, in the three ways
# the module runs it.

from __future__ import absolute_import, division, print_function
__metaclass__ = type

import pytest

from ansible_collections.zbfirmcast.router.plugins.module_utils.router_result import (
    CHECK_MODE, CHECK_ONLY, UPGRADE, failure_text, needs_built_in_revision, router_entry)

BUILT_IN = '3.02.15'


def check_line(plan, code=0, revision='3.01.07', result='ok', **more):
    line = dict(address='192.0.2.1', result=result, code=code, message='text of %d' % code, plan=plan,
                revision=revision, tftp_host={'mode': 'none', 'address': ''}, rtt_ms=1, format=3)
    line.update(more)
    return line


def upgrade_line(result, code=0, phase='done', before='3.01.07', after=None, tftp_after='this-pc', **more):
    line = dict(address='192.0.2.1', result=result, code=code, message='text of %d' % code, bytes=0, resends=0,
                tftp_host_before={'mode': 'none', 'address': ''}, phase=phase, tftp_host_after=tftp_after,
                revision_before=before, revision_after=after, format=3)
    line.update(more)
    return line


NOT_STARTED = upgrade_line('interrupted', phase='not-started', before=None, tftp_after='unchanged', tries=0)

# (line, check mode's verdict and revisions, check_only's verdict)
CHECKS = [
    # A router the upgrade would upgrade.
    (check_line('upgrade'), (False, True), ('3.01.07', BUILT_IN), (False, False)),
    (check_line('upgrade', revision=None), (False, True), (None, BUILT_IN), (False, False)),
    # One it would skip: it runs the built-in revision.
    (check_line('skip', revision=BUILT_IN), (False, False), (BUILT_IN, BUILT_IN), (False, False)),
    # Ones it would refuse: a downgrade, another model, a refused password,
    # someone else administrator. The upgrade fails them; the check as such
    # found them answering.
    (check_line('refuse', 32896, revision='3.03.01'), (True, False), ('3.03.01', '3.03.01'), (False, False)),
    (check_line('refuse', 33085, tftp_host=None), (True, False), ('3.01.07', '3.01.07'), (False, False)),
    (check_line('refuse', 33074, revision=None, tftp_host=None), (True, False), (None, None), (False, False)),
    (check_line('refuse', 33076), (True, False), ('3.01.07', '3.01.07'), (False, False)),
    # One that did not answer.
    (check_line('unreachable', 33073, revision=None, result='failed', tftp_host=None), (True, False), (None, None),
     (True, False)),
    # A check that ended without a plan: with empty passwords refused it
    # answered; interrupted it did not get through.
    (check_line(None, 33074, revision=None), (True, False), (None, None), (False, False)),
    (check_line(None, 0, revision=None, result='interrupted'), (True, False), (None, None), (True, False)),
    # A router of the list the check never started (its stop time).
    (NOT_STARTED, (False, False), (None, None), (False, False)),
]


@pytest.mark.parametrize('line, verdict, revisions, only_verdict', CHECKS)
def test_check_mode_is_the_upgrade_to_be(line, verdict, revisions, only_verdict):
    item = router_entry({'address': '192.0.2.1', 'site': 'osaka'}, line, CHECK_MODE, BUILT_IN)
    assert (item['failed'], item['changed']) == verdict
    assert (item['revision_before'], item['revision_after']) == revisions
    assert item['plan'] == line.get('plan')
    assert item['site'] == 'osaka' and item['report'] is line
    only = router_entry({'address': '192.0.2.1'}, line, CHECK_ONLY, BUILT_IN)
    assert (only['failed'], only['changed']) == only_verdict


# (line, verdict, revisions)
UPGRADES = [
    (upgrade_line('ok', bytes=983040), (False, True), ('3.01.07', BUILT_IN)),
    (upgrade_line('ok', before=BUILT_IN), (False, True), (BUILT_IN, BUILT_IN)),
    (upgrade_line('verified', after=BUILT_IN, tftp_after='restored'), (False, True), ('3.01.07', BUILT_IN)),
    (upgrade_line('skipped', before=BUILT_IN, tftp_after='unchanged'), (False, False), (BUILT_IN, BUILT_IN)),
    (upgrade_line('refused', 32896, phase='console', before='3.03.01', tftp_after='unchanged'), (True, False),
     ('3.03.01', '3.03.01')),
    (upgrade_line('failed', 33074, phase='console', before=None, tftp_after='unchanged'), (True, False),
     (None, None)),
    # Failed during the transfer: the flash memory was never written.
    (upgrade_line('failed', 33297, phase='transfer', tftp_after='none'), (True, False), ('3.01.07', '3.01.07')),
    # Left while it may write its flash memory, or a clean-up that failed:
    # what it runs now is not known.
    (upgrade_line('interrupted', phase='flashing'), (True, False), ('3.01.07', None)),
    (upgrade_line('timeout', 33073, phase='cleanup', tftp_after='unknown'), (True, False), ('3.01.07', None)),
    # The verify found the old revision, or none: the image was written.
    (upgrade_line('not-verified', 32897, after='3.01.07'), (True, True), ('3.01.07', '3.01.07')),
    (upgrade_line('verify-timeout', 32898), (True, True), ('3.01.07', None)),
    (upgrade_line('verify-unknown', 32899), (True, True), ('3.01.07', None)),
    (NOT_STARTED, (False, False), (None, None)),
]


@pytest.mark.parametrize('line, verdict, revisions', UPGRADES)
def test_upgrade(line, verdict, revisions):
    item = router_entry({'address': '192.0.2.1'}, line, UPGRADE, BUILT_IN)
    assert (item['failed'], item['changed']) == verdict
    assert (item['revision_before'], item['revision_after']) == revisions
    assert item['plan'] is None and item['result'] == line['result'] and item['code'] == line['code']


@pytest.mark.parametrize('kind', [UPGRADE, CHECK_MODE, CHECK_ONLY])
def test_a_router_without_a_report_line_failed(kind):
    item = router_entry({'address': '192.0.2.9', 'login_password': 'secret'}, None, kind, BUILT_IN)
    assert item['failed'] and not item['changed']
    assert item['message'] == 'no report line for this router'
    assert 'secret' not in repr(item)


def test_without_the_built_in_revision_the_revision_after_is_unknown():
    item = router_entry({'address': '192.0.2.1'}, check_line('upgrade'), CHECK_MODE, None)
    assert item['revision_after'] is None


@pytest.mark.parametrize('line, kind, text', [
    (check_line('refuse', 33074), CHECK_MODE, 'error 33074 (0x8132): text of 33074'),
    (check_line(None, 0, result='interrupted'), CHECK_MODE, 'interrupted'),
    (upgrade_line('interrupted', phase='flashing'), UPGRADE, 'interrupted'),
    (upgrade_line('failed', 33297, phase='transfer'), UPGRADE, 'error 33297 (0x8211): text of 33297'),
])
def test_failure_text(line, kind, text):
    assert failure_text(router_entry({'address': '192.0.2.1'}, line, kind, BUILT_IN)) == text


@pytest.mark.parametrize('lines, kind, needed', [
    ([upgrade_line('ok')], UPGRADE, True),
    ([upgrade_line('verified', after=BUILT_IN), upgrade_line('skipped')], UPGRADE, False),
    ([check_line('skip'), check_line('upgrade')], CHECK_MODE, True),
    ([check_line('refuse', 33074), check_line('skip')], CHECK_ONLY, False),
    ([], UPGRADE, False),
])
def test_the_built_in_revision_is_asked_for_only_where_it_is_the_revision_after(lines, kind, needed):
    assert needs_built_in_revision(lines, kind) == needed

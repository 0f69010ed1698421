# -*- coding: utf-8 -*-
# The option table: the program's command line for the module's parameters,
# in each command and form, and the options refused before the program runs.

from __future__ import absolute_import, division, print_function
__metaclass__ = type

import pytest

from ansible_collections.zbfirmcast.router.plugins.module_utils.cli_options import (
    CHECK, CLI_OPTIONS, FLEET, SINGLE, UPGRADE, cli_argument_spec, option_faults, program_options)


def params(**given):
    """The parameters as the argument spec leaves them: every option of the
    table at its default, then the ones given."""
    values = dict((name, spec.get('default')) for name, spec in cli_argument_spec().items())
    values.update(given)
    return values


@pytest.mark.parametrize('given, command, form, expected', [
    ({}, UPGRADE, SINGLE, []),
    ({}, CHECK, FLEET, []),
    # Flags only when true; values always after "=".
    (dict(force=True, allow_downgrade=True, timeout=300), UPGRADE, SINGLE,
     ['--force', '--allow-downgrade', '--timeout=300']),
    (dict(force=False, timeout=0), UPGRADE, SINGLE, ['--timeout=0']),
    # verify_timeout is the value of --verify.
    (dict(verify=True), UPGRADE, SINGLE, ['--verify']),
    (dict(verify=True, verify_timeout=90, restore_tftp_host=True), UPGRADE, SINGLE,
     ['--verify=90', '--restore-tftp-host']),
    # A value that looks like an option stays the option's value.
    (dict(max_failures='--help', stop_starting_at='05:30'), UPGRADE, FLEET,
     ['--max-failures=--help', '--stop-starting-at=05:30']),
    (dict(jobs=3, max_failures='20%', canary=2, retry=1, retry_delay=5, per_site=1), UPGRADE, FLEET,
     ['--jobs=3', '--max-failures=20%', '--canary=2', '--retry=1', '--retry-delay=5', '--per-site=1']),
    # The check plans as the upgrade would: force and allow_downgrade go
    # along; the list's pace and retries too; nothing that only an upgrade
    # does (its time limit, verify, the rollout's stops).
    (dict(force=True, allow_downgrade=True, timeout=300, verify=True, verify_timeout=90, restore_tftp_host=True),
     CHECK, SINGLE, ['--force', '--allow-downgrade']),
    (dict(jobs=3, max_failures='1', canary=2, retry=1, retry_delay=5, per_site=1, stop_starting_at='05:30'),
     CHECK, FLEET, ['--jobs=3', '--retry=1', '--retry-delay=5', '--per-site=1', '--stop-starting-at=05:30']),
])
def test_program_options(given, command, form, expected):
    assert program_options(params(**given), command, form) == expected


@pytest.mark.parametrize('given, form, expected', [
    ({}, SINGLE, []),
    (dict(jobs=2), SINGLE, ['jobs: only with routers, not with router']),
    (dict(jobs=2, canary=1, timeout=3), SINGLE, ['jobs, canary: only with routers, not with router']),
    (dict(jobs=2, canary=1), FLEET, []),
    (dict(verify_timeout=60), SINGLE, ['verify_timeout goes with verify']),
    (dict(restore_tftp_host=True), FLEET, ['restore_tftp_host goes with verify']),
    (dict(verify=True, verify_timeout=60, restore_tftp_host=True), SINGLE, []),
    (dict(retry_delay=5), FLEET, ['retry_delay goes with retry']),
    (dict(retry=0, retry_delay=5), FLEET, []),
])
def test_option_faults(given, form, expected):
    assert option_faults(params(**given), form) == expected


def test_every_row_reaches_the_program():
    """Each option of the table is passed on in some command and form, or is
    the value of another's flag; none is left out of the argument spec."""
    spec = cli_argument_spec()
    for option in CLI_OPTIONS:
        assert option.name in spec
        value = True if option.is_flag() else 7
        given = {option.name: value}
        if option.needs:
            given[option.needs] = True if spec[option.needs].get('type') == 'bool' else 1
        line = [arg for command in (UPGRADE, CHECK) for form in option.forms
                for arg in program_options(params(**given), command, form)]
        expected = option.flag if option.flag else '=7'
        assert any(expected in arg for arg in line), option.name

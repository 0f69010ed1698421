# -*- coding: utf-8 -*-
# The option table: the program's command line for the module's parameters,
# in each command and form, and the options refused before the program runs.

from __future__ import absolute_import, division, print_function
__metaclass__ = type

import pytest

from ansible_collections.zbfirmcast.router.plugins.module_utils.cli_options import (
    CHECK, CLI_OPTIONS, FLEET, SINGLE, UPGRADE, cli_parameters, needed, option_faults, program_options)


def params(**given):
    """The parameters as the module's defaults leave them: every option of the
    table at its default, then the ones given."""
    values = dict((name, parameter.get('default')) for name, parameter in cli_parameters().items())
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
    # Waves, their gate and soak, the window's opening, retries until a time;
    # a check takes the window and the retries, not the waves.
    (dict(waves='1,5%,100%', wave_success='90%', soak='15m', start_at='02:00', retry_until='2h', retry_delay=0),
     UPGRADE, FLEET, ['--retry-until=2h', '--retry-delay=0', '--waves=1,5%,100%', '--wave-success=90%',
                      '--soak=15m', '--start-at=02:00']),
    (dict(waves='1,100%', soak='1m', start_at='02:00', retry_until='04:00'), CHECK, FLEET,
     ['--retry-until=04:00', '--start-at=02:00']),
    # The files kept as the upgrade goes and its hook, with each of the
    # hook's arguments as given, in order; none in check mode.
    (dict(html_file='/srv/www/r.html', metrics_file='/var/lib/node_exporter/zb.prom', on_event='/usr/local/bin/hook',
          on_event_args=['--to', 'ops@example.com']), UPGRADE, FLEET,
     ['--html=/srv/www/r.html', '--metrics=/var/lib/node_exporter/zb.prom', '--on-event=/usr/local/bin/hook',
      '--on-event-arg=--to', '--on-event-arg=ops@example.com']),
    (dict(html_file='r.html', junit_file='j.xml', inventory_file='i.csv', on_event='hook'), CHECK, FLEET, []),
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
    (dict(retry_delay=5), FLEET, ['retry_delay goes with retry or retry_until']),
    (dict(retry=0, retry_delay=5), FLEET, []),
    (dict(retry_until='1h', retry_delay=5), FLEET, []),
    (dict(soak='1m'), FLEET, ['soak goes with waves or canary']),
    (dict(canary=1, soak='1m', wave_success='50%'), FLEET, []),
    (dict(waves='1,100%'), SINGLE, ['waves: only with routers, not with router']),
    (dict(html_file='r.html', on_event='hook'), SINGLE, ['html_file, on_event: only with routers, not with router']),
    (dict(on_event_args=['x']), FLEET, ['on_event_args goes with on_event']),
    (dict(on_event_args=[]), FLEET, []),
])
def test_option_faults(given, form, expected):
    assert option_faults(params(**given), form) == expected


def test_every_row_reaches_the_program():
    """Each option of the table is passed on in some command and form, or is
    the value of another's flag; none is left out of the module's parameters."""
    parameters = cli_parameters()
    for option in CLI_OPTIONS:
        assert option.name in parameters
        value = True if option.is_flag() else [7] if option.is_list() else 7
        given = {option.name: value}
        for name in needed(option)[:1]:
            given[name] = True if parameters[name].get('type') == 'bool' else 1
        line = [arg for command in (UPGRADE, CHECK) for form in option.forms
                for arg in program_options(params(**given), command, form)]
        expected = option.flag if option.flag else '=7'
        assert any(expected in arg for arg in line), option.name

# -*- coding: utf-8 -*-
#
# The module's options that become options of zb-firmcast-cli: one table,
# one row an option, from which both the module's parameters and the
# program's command line are made. A new option of the program is one new
# row here (and its entry in the module's documentation).

from __future__ import absolute_import, division, print_function
__metaclass__ = type

UPGRADE = 'upgrade'
CHECK = 'check'
BOTH_COMMANDS = (UPGRADE, CHECK)

SINGLE = 'router'
FLEET = 'routers'
BOTH_FORMS = (SINGLE, FLEET)


class CliOption(object):
    """One row: the module's option name and its parameter (type, default...), the
    program's option, the commands (upgrade, check) and forms (router,
    routers) that pass it on, and the option it needs to be given with (a
    name, or a tuple of names of which any one will do).

    A boolean option is a flag, given when true. Any other option is given
    as --option=VALUE, so that a value can never be read as an option of its
    own; a list's option once for each of its values, in order. value_of
    names the option whose flag takes this one's value (verify_timeout is
    the SECONDS of --verify); such a row has no flag of its own."""

    def __init__(self, name, parameter, flag, commands=(UPGRADE,), forms=BOTH_FORMS, needs=None, value_of=None):
        self.name = name
        self.parameter = parameter
        self.flag = flag
        self.commands = commands
        self.forms = forms
        self.needs = needs
        self.value_of = value_of

    def is_flag(self):
        return self.parameter.get('type') == 'bool'

    def is_list(self):
        return self.parameter.get('type') == 'list'


CLI_OPTIONS = (
    CliOption('force', dict(type='bool', default=False), '--force', commands=BOTH_COMMANDS),
    CliOption('allow_downgrade', dict(type='bool', default=False), '--allow-downgrade', commands=BOTH_COMMANDS),
    CliOption('timeout', dict(type='int'), '--timeout'),
    CliOption('connect_timeout', dict(type='int'), '--connect-timeout'),
    CliOption('verify', dict(type='bool', default=False), '--verify'),
    CliOption('verify_timeout', dict(type='int'), None, needs='verify', value_of='verify'),
    CliOption('restore_tftp_host', dict(type='bool', default=False), '--restore-tftp-host', needs='verify'),
    CliOption('jobs', dict(type='int'), '--jobs', commands=BOTH_COMMANDS, forms=(FLEET,)),
    CliOption('max_failures', dict(type='str'), '--max-failures', forms=(FLEET,)),
    CliOption('canary', dict(type='int'), '--canary', forms=(FLEET,)),
    CliOption('retry', dict(type='int'), '--retry', commands=BOTH_COMMANDS, forms=(FLEET,)),
    CliOption('retry_until', dict(type='str'), '--retry-until', commands=BOTH_COMMANDS, forms=(FLEET,)),
    CliOption('retry_delay', dict(type='int'), '--retry-delay', commands=BOTH_COMMANDS, forms=(FLEET,),
              needs=('retry', 'retry_until')),
    CliOption('waves', dict(type='str'), '--waves', forms=(FLEET,)),
    CliOption('wave_success', dict(type='str'), '--wave-success', forms=(FLEET,), needs=('waves', 'canary')),
    CliOption('soak', dict(type='str'), '--soak', forms=(FLEET,), needs=('waves', 'canary')),
    CliOption('per_site', dict(type='int'), '--per-site', commands=BOTH_COMMANDS, forms=(FLEET,)),
    CliOption('start_at', dict(type='str'), '--start-at', commands=BOTH_COMMANDS, forms=(FLEET,)),
    CliOption('stop_starting_at', dict(type='str'), '--stop-starting-at', commands=BOTH_COMMANDS,
              forms=(FLEET,)),
    # Files on the managed host kept as the upgrade goes, and its event hook
    # there (never in check mode: they would change the host).
    CliOption('html_file', dict(type='path'), '--html', forms=(FLEET,)),
    CliOption('inventory_file', dict(type='path'), '--inventory', forms=(FLEET,)),
    CliOption('junit_file', dict(type='path'), '--junit', forms=(FLEET,)),
    CliOption('metrics_file', dict(type='path'), '--metrics', forms=(FLEET,)),
    CliOption('on_event', dict(type='path'), '--on-event', forms=(FLEET,)),
    CliOption('on_event_args', dict(type='list', elements='str'), '--on-event-arg', forms=(FLEET,), needs='on_event'),
)


def needed(option):
    """The names of the options any one of which this one needs."""
    if option.needs is None:
        return ()
    return option.needs if isinstance(option.needs, tuple) else (option.needs,)


def cli_parameters():
    """The module's parameters of the options in the table."""
    return dict((option.name, dict(option.parameter)) for option in CLI_OPTIONS)


def is_given(option, params):
    value = params.get(option.name)
    return bool(value) if option.is_flag() or option.is_list() else value is not None


def option_faults(params, form):
    """Why the options given cannot go together in this form, or []."""
    faults = []
    given = [option for option in CLI_OPTIONS if is_given(option, params)]
    wrong_form = [option.name for option in given if form not in option.forms]
    if wrong_form:
        faults.append('%s: only with %s, not with %s' % (', '.join(wrong_form), FLEET if form == SINGLE else SINGLE, form))
    by_name = dict((option.name, option) for option in CLI_OPTIONS)
    for option in given:
        names = needed(option)
        if names and not any(is_given(by_name[name], params) for name in names):
            faults.append('%s goes with %s' % (option.name, ' or '.join(names)))
    return faults


def program_options(params, command, form):
    """The program's options for the module's parameters, in the table's
    order: those of the command and the form that are given."""
    args = []
    values = dict((option.value_of, option) for option in CLI_OPTIONS if option.value_of is not None)
    for option in CLI_OPTIONS:
        if option.flag is None or command not in option.commands or form not in option.forms:
            continue
        if not is_given(option, params):
            continue
        if option.is_flag():
            value_option = values.get(option.name)
            if value_option is not None and is_given(value_option, params):
                args.append('%s=%s' % (option.flag, params[value_option.name]))
            else:
                args.append(option.flag)
        elif option.is_list():
            args.extend('%s=%s' % (option.flag, value) for value in params[option.name])
        else:
            args.append('%s=%s' % (option.flag, params[option.name]))
    return args

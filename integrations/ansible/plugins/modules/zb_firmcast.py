#!/usr/bin/python
# -*- coding: utf-8 -*-
#
# Ansible module zb_firmcast: upgrades QUARNE ZBN30e routers to the firmware
# built into zb-firmcast-cli, or checks them, by running zb-firmcast-cli on the
# managed host: one router (router), or a site's whole list in one fleet run
# (routers). The passwords reach the program through pipes (its standard
# input, --password-stdin, and the list of routers on /dev/fd/N): never a file
# on the host's disk, never a command line or an environment variable.

from __future__ import absolute_import, division, print_function
__metaclass__ = type


DOCUMENTATION = r'''
---
module: zb_firmcast
short_description: Upgrade QUARNE ZBN30e routers with zb-firmcast-cli
description:
  - Runs C(zb-firmcast-cli) on the managed host to upgrade QUARNE ZBN30e
    routers to the firmware revision built into the program, over the
    routers' TELNET console (TCP port 23) and TFTP (UDP port 69). The managed
    host must therefore sit on the routers' network; run the task on a host at
    each site.
  - Either one router (I(router)), or a site's whole list of routers
    (I(routers)), which the program upgrades in one fleet run
    (C(zb-firmcast-cli upgrade --routers)), several at once (I(jobs)), with
    one result per router in I(routers) of the task's result.
  - With I(check_only), or when the playbook runs in check mode (C(--check)),
    only the router check runs (C(check), or C(check --routers) for a list);
    the program logs in with the passwords given, reads the router's
    revision and plans it (C(upgrade), C(skip), C(refuse) or
    C(unreachable)); no router is changed.
  - The passwords reach the program through pipes, never a file on the
    managed host's disk, so a task that is stopped (a timeout, Ctrl-C on the
    controller, a killed connection) leaves no password behind. The common
    passwords go down its standard input (C(--password-stdin)); the list of
    routers, with their own passwords, is read from a pipe
    (C(--routers /dev/fd/N)). No password appears on a command line, in the
    environment or in the task's result.
  - Router addresses are checked before the program runs (IPv4,
    dotted-decimal), and the program's options end with C(--) before a single
    router's address, so that an address can never be read as an option.
  - A failed upgrade, or a router that does not answer the check, fails the
    task with the program's error code and message; in a fleet run the other
    routers of the list are still upgraded.
  - A router that already runs the built-in revision is skipped by the program
    (result C(skipped)) and shows as unchanged; the task reports C(changed)
    only when some router was upgraded.
version_added: "0.8.0"
author:
  - ZB-Firmcast developers (@zb-firmcast)
requirements:
  - the C(zb-firmcast-cli) package on the managed host
  - Python 3 on the managed host
options:
  router:
    description:
      - IPv4 address of the one router to upgrade, in dotted-decimal form (four
        numbers from 0 to 255, without leading zeros, such as C(192.168.0.1)).
        Anything else (a name, IPv6, an option such as C(--help)) fails the
        task before the program runs.
      - Exactly one of I(router) and I(routers) is given.
    type: str
  routers:
    description:
      - A site's whole list of routers, upgraded (or checked) in one fleet run
        of the program, in this order.
      - Exactly one of I(router) and I(routers) is given.
    type: list
    elements: dict
    version_added: "0.8.1"
    suboptions:
      address:
        description:
          - The router's IPv4 address in dotted-decimal form, as I(router).
            An address given twice fails the task.
        type: str
        required: true
      login_password:
        description:
          - This router's own login password (at most 8 bytes; not empty, no
            blank, line break or control character, not starting with C(#)).
          - When omitted, the router takes the task's I(login_password) and
            I(admin_password).
        type: str
      admin_password:
        description:
          - This router's own administrator password, when it differs from its
            own I(login_password) (same rules). Needs I(login_password) of the
            same router.
        type: str
      site:
        description:
          - The site the router belongs to, for I(per_site) (one word, no blank).
        type: str
  login_password:
    description:
      - The router's login password (at most 8 bytes; may be empty). With
        I(routers), the login password of every router that has none of its
        own.
      - Required for an upgrade of a router without its own passwords. The
        router check logs in with it when it is given (with empty passwords
        otherwise).
      - Must not contain a line break.
    type: str
  admin_password:
    description:
      - The router's administrator password, when it differs from the login
        password (at most 8 bytes). When omitted, the login password is used
        for the administrator as well. With I(routers), for every router that
        has no passwords of its own.
      - Must not contain a line break.
    type: str
  check_only:
    description:
      - Run only the router check (console opened and closed) instead of an
        upgrade. The task then never reports C(changed).
    type: bool
    default: false
  cli:
    description:
      - Path of the C(zb-firmcast-cli) program on the managed host.
      - By default it is looked up in C(PATH).
    type: path
  jobs:
    description:
      - With I(routers), how many routers are upgraded at once
        (C(--jobs)); the program's default when omitted.
    type: int
    version_added: "0.8.1"
  timeout:
    description:
      - The limit of one router's whole run in seconds (C(--timeout)); past it
        the router's run stops and counts as failed.
    type: int
    version_added: "0.8.1"
  verify:
    description:
      - After the transfer, wait for the router to come back and read its
        revision (C(--verify)); a router that does not come back with the
        built-in revision fails.
    type: bool
    default: false
    version_added: "0.8.1"
  verify_timeout:
    description:
      - With I(verify), how many seconds to wait for the router to come back
        (C(--verify SECONDS)); the program's default (600) when omitted.
    type: int
    version_added: "0.8.1"
  restore_tftp_host:
    description:
      - With I(verify), set the router's TFTP host back to what it was before
        the run once it is verified (C(--restore-tftp-host)).
    type: bool
    default: false
    version_added: "0.8.1"
  force:
    description:
      - Upgrade a router that already runs the built-in revision (C(--force)),
        instead of skipping it.
    type: bool
    default: false
    version_added: "0.8.1"
  allow_downgrade:
    description:
      - Upgrade a router that runs a newer revision than the built-in one
        (C(--allow-downgrade)); without it such a router is refused and fails.
    type: bool
    default: false
    version_added: "0.8.1"
  max_failures:
    description:
      - With I(routers), start no further router once this many have failed
        (C(--max-failures)); a number such as C(2) or a share of the list such
        as C(20%).
    type: str
    version_added: "0.8.1"
  canary:
    description:
      - With I(routers), upgrade the first N routers of the list alone, and go
        on with the rest only when all of them succeeded (C(--canary)).
    type: int
    version_added: "0.8.1"
  retry:
    description:
      - With I(routers), try a router whose console could not be reached up to
        this many more times, at the back of the queue (C(--retry)).
    type: int
    version_added: "0.8.1"
  retry_delay:
    description:
      - With I(retry), the first wait in seconds before a router is tried
        again, doubled each time (C(--retry-delay)).
    type: int
    version_added: "0.8.1"
  per_site:
    description:
      - With I(routers), run no more than this many routers of one I(site) at
        once (C(--per-site)).
    type: int
    version_added: "0.8.1"
  stop_starting_at:
    description:
      - With I(routers), start no router after this moment, local time
        C(HH:MM) or ISO 8601 (C(--stop-starting-at)); routers already running
        finish.
    type: str
    version_added: "0.8.1"
notes:
  - Check mode runs the router check only (C(check), or C(check --routers)
    for a list), with the same passwords, I(force) and I(allow_downgrade).
    As Ansible's check mode does, the task then reports C(changed) when a
    real run would upgrade some router (its plan is C(upgrade)); a router that
    would be skipped (it already runs the built-in revision) or refused (a
    newer revision, a wrong password) shows as unchanged, and a router that
    does not answer fails the task. Each router's plan is in I(plan), or in
    I(routers) of the result.
  - The upgrade takes about a minute per router and may wait up to three more
    minutes while the router writes its flash ROM; do not switch the router off
    meanwhile.
  - Turn on pipelining (C(ANSIBLE_PIPELINING=True) or C(pipelining) in
    C(ansible.cfg)) for the hosts that run this module. Without it Ansible
    itself writes each task with its arguments, the passwords included, to a
    file in its remote temporary directory, which a task stopped midway
    leaves on the host; the module itself writes no password anywhere.
  - With I(router), loop over the routers' addresses and look their passwords
    up by address, not over a list of objects that carry the passwords.
    Ansible prints the loop item with every result from C(-v) on, and
    C(no_log) covers the module's options only, not the loop item. I(routers)
    needs no loop.
  - The options I(verify), I(verify_timeout), I(restore_tftp_host),
    I(force), I(allow_downgrade), I(max_failures), I(canary), I(retry),
    I(retry_delay), I(per_site) and I(stop_starting_at) are passed to the
    program only when set, and need a C(zb-firmcast-cli) that knows them.
attributes:
  check_mode:
    support: full
    description: Runs the router check only and reports each router's plan.
  diff_mode:
    support: none
    description: No diff is produced.
'''

EXAMPLES = r'''
- name: Upgrade the router of this site
  zbfirmcast.router.zb_firmcast:
    router: 192.168.0.1
    login_password: "{{ vault_router_login }}"
    admin_password: "{{ vault_router_admin }}"

- name: Check that the router of this site answers
  zbfirmcast.router.zb_firmcast:
    router: 192.168.0.1
    check_only: true

- name: Upgrade every router of this site in one run, three at once, verified
  zbfirmcast.router.zb_firmcast:
    routers:
      - address: 192.168.10.1
        login_password: "{{ vault_passwords['192.168.10.1'].login }}"
        admin_password: "{{ vault_passwords['192.168.10.1'].admin }}"
      - address: 192.168.10.2
      - address: 192.168.10.3
    login_password: "{{ vault_site_login }}"   # for the routers without their own
    jobs: 3
    verify: true
    max_failures: 1
  register: site_upgrade

- name: One line per router
  ansible.builtin.debug:
    msg: "{{ item.address }}: {{ item.result }} {{ item.message }}"
  loop: "{{ site_upgrade.routers }}"
  loop_control:
    label: "{{ item.address }}"
'''

RETURN = r'''
code:
  description:
    - With I(router), the program's result code; 0 on success, otherwise the
      error code (for example 33074 when the router refused the login
      password).
    - Null when the program ended without a report (wrong usage, missing
      program), and with I(routers).
  returned: always
  type: int
  sample: 0
message:
  description: The text of I(code), in UTF-8 (may be empty on success).
  returned: always
  type: str
report:
  description:
    - With I(router), the program's report of the run (the JSON line that
      C(--report) writes), or null when the program wrote none. Null with
      I(routers).
  returned: always
  type: dict
  contains:
    address:
      description: The router's address.
      type: str
      sample: 192.168.0.1
    result:
      description:
        - C(ok), C(failed) or C(interrupted); C(skipped), C(refused),
          C(verified), C(not-verified), C(verify-timeout), C(verify-unknown)
          where the program knows them. In check mode C(ok) or C(failed).
      type: str
      sample: ok
    code:
      description: The result code, as I(code).
      type: int
      sample: 0
    message:
      description: The result code's text, as I(message).
      type: str
      sample: ""
    started:
      description: When the run began (UTC, ISO 8601).
      type: str
      sample: "2026-12-15T13:45:01Z"
    ended:
      description: When the run ended (UTC, ISO 8601).
      type: str
      sample: "2026-12-15T13:45:38Z"
    seconds:
      description: Duration of the run in seconds.
      type: float
      sample: 37.2
    bytes:
      description: Image bytes the router acknowledged.
      type: int
      sample: 983040
    resends:
      description: TFTP data blocks sent again.
      type: int
      sample: 0
    tftp_host_before:
      description:
        - The router's TFTP host setting before the run, as C(mode)
          (C(none), C(address) or C(any)) and C(address); null when the run
          never read it.
      type: dict
      sample: {"mode": "none", "address": ""}
  sample: {"address": "192.168.0.1", "result": "ok", "code": 0, "message": "",
           "started": "2026-12-15T13:45:01Z", "ended": "2026-12-15T13:45:38Z",
           "seconds": 37.2, "bytes": 983040, "resends": 0,
           "tftp_host_before": {"mode": "none", "address": ""}}
plan:
  description:
    - With I(router), in check mode or with I(check_only), what a real run
      would do with the router (C(upgrade), C(skip), C(refuse) or
      C(unreachable)), where the program tells.
  returned: with router, in check mode or with check_only
  type: str
  sample: upgrade
routers:
  description:
    - With I(routers), one result per router, in the order of the list.
  returned: with routers
  type: list
  elements: dict
  contains:
    address:
      description: The router's address.
      type: str
      sample: 192.168.10.1
    site:
      description: The router's site, or null.
      type: str
      sample: osaka
    result:
      description:
        - The result of the router's report line (C(ok), C(skipped),
          C(verified), C(failed), C(refused), C(not-started)...), or null when
          the program wrote none for it.
      type: str
      sample: ok
    plan:
      description:
        - In check mode, what a real run would do with the router (C(upgrade),
          C(skip), C(refuse) or C(unreachable)), where the program tells.
      type: str
      sample: upgrade
    changed:
      description:
        - Whether the router was upgraded; in check mode, whether a real run
          would upgrade it.
      type: bool
      sample: true
    failed:
      description:
        - Whether the router's run failed (or, in check mode, its check could
          not reach it).
        - A router the run never started (the rollout stopped first, as after
          I(max_failures) or I(stop_starting_at)) is not failed; its report
          line's C(phase) is C(not-started), and the task's C(msg) names it.
      type: bool
      sample: false
    code:
      description: The router's result code (0 on success), or null.
      type: int
      sample: 0
    message:
      description: The text of the router's result code.
      type: str
      sample: ""
    report:
      description: The router's report line as the program wrote it, or null.
      type: dict
      sample: {"address": "192.168.10.1", "result": "ok", "code": 0}
rc:
  description: Exit status of zb-firmcast-cli (0 success, 1 a router failed, 2 wrong usage, 130 interrupted).
  returned: when the program ran
  type: int
  sample: 0
stdout:
  description: What the program printed on standard output.
  returned: when the program ran
  type: str
stderr:
  description: What the program printed on standard error.
  returned: when the program ran
  type: str
'''

import json
import os
import re
import shutil
import stat
import tempfile

from ansible.module_utils.basic import AnsibleModule

CLI_NAME = 'zb-firmcast-cli'
EXIT_INTERRUPTED = 130
# Four numbers from 0 to 255 without leading zeros, as inet_pton reads them.
_OCTET = r'(?:25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9]?[0-9])'
IPV4_DOTTED = re.compile(r'\A%s(?:\.%s){3}\Z' % (_OCTET, _OCTET))
# 'error 33074 (0x8132): <text>', perhaps after the router's address and ': '.
ERROR_LINE = re.compile(r'^(?:\S+: )?error (\d+) \(0x[0-9A-Fa-f]+\): ?(.*)$', re.MULTILINE)
# The blanks that part the words of a line of the list of routers.
LIST_BLANKS = ' \t\n\v\f\r'
SITE_PREFIX = 'site='

# Results of a router that got the new image, and results that count as done.
UPGRADED_RESULTS = ('ok', 'verified', 'not-verified', 'verify-timeout', 'verify-unknown')
DONE_RESULTS = ('ok', 'skipped', 'verified')

# Options that go to the program as they are, when set: option -> program option.
RUN_VALUE_OPTIONS = (('timeout', '--timeout'),)
RUN_FLAG_OPTIONS = (('force', '--force'), ('allow_downgrade', '--allow-downgrade'))
FLEET_VALUE_OPTIONS = (('jobs', '--jobs'), ('max_failures', '--max-failures'), ('canary', '--canary'),
                       ('retry', '--retry'), ('retry_delay', '--retry-delay'), ('per_site', '--per-site'),
                       ('stop_starting_at', '--stop-starting-at'))


def argument_spec():
    return dict(
        router=dict(type='str'),
        routers=dict(type='list', elements='dict', options=dict(
            address=dict(type='str', required=True),
            login_password=dict(type='str', no_log=True),
            admin_password=dict(type='str', no_log=True),
            site=dict(type='str'),
        )),
        login_password=dict(type='str', no_log=True),
        admin_password=dict(type='str', no_log=True),
        check_only=dict(type='bool', default=False),
        cli=dict(type='path'),
        jobs=dict(type='int'),
        timeout=dict(type='int'),
        verify=dict(type='bool', default=False),
        verify_timeout=dict(type='int'),
        restore_tftp_host=dict(type='bool', default=False),
        force=dict(type='bool', default=False),
        allow_downgrade=dict(type='bool', default=False),
        max_failures=dict(type='str'),
        canary=dict(type='int'),
        retry=dict(type='int'),
        retry_delay=dict(type='int'),
        per_site=dict(type='int'),
        stop_starting_at=dict(type='str'),
    )


def fail(module, msg, **extra):
    """Fails the task before the program runs: nothing reached a router."""
    result = dict(code=None, message='', report=None)
    result.update(extra)
    module.fail_json(msg=msg, changed=False, **result)


def password_input(login_password, admin_password):
    """What the program reads with --password-stdin: line 1 the login password,
    line 2 (with --separate-admin) the administrator password."""
    lines = [login_password]
    if admin_password is not None:
        lines.append(admin_password)
    return ''.join(line + '\n' for line in lines).encode('utf-8')


def read_reports(path):
    """The JSON objects of the report file, one a line, in order."""
    try:
        with open(path, 'rb') as handle:
            text = handle.read().decode('utf-8', 'replace')
    except (IOError, OSError):
        return []
    reports = []
    for line in text.splitlines():
        try:
            report = json.loads(line)
        except ValueError:
            continue
        if isinstance(report, dict):
            reports.append(report)
    return reports


def error_from_output(stderr):
    """Code and text of the last error line the program printed."""
    matches = ERROR_LINE.findall(stderr or '')
    if not matches:
        return None, None
    code, text = matches[-1]
    return int(code), text.strip()


def error_text(code, message):
    return 'error %d (0x%X): %s' % (code, code, message)


def shown(value):
    value = value if len(value) <= 64 else value[:64] + '...'
    return json.dumps(value)


def find_cli(module):
    cli = module.params['cli']
    if cli is None:
        return module.get_bin_path(CLI_NAME, required=True)
    if not os.path.isfile(cli) or not os.access(cli, os.X_OK):
        fail(module, '%s is not an executable file' % cli)
    return cli


def validate_address(module, address, what):
    """The address as zb-firmcast-cli takes it: dotted-decimal IPv4 only."""
    if not IPV4_DOTTED.match(address):
        fail(module, '%s must be an IPv4 address in dotted-decimal form, such as 192.168.0.1; got %s'
             % (what, shown(address)))
    return address


def validate_common_passwords(module, needed):
    """The passwords that go down standard input; line breaks would end them early."""
    login_password = module.params['login_password']
    admin_password = module.params['admin_password']
    if needed and login_password is None:
        fail(module, 'login_password is required for an upgrade (use check_only for the router check)')
    for name in ('login_password', 'admin_password'):
        value = module.params[name]
        if value is not None and any(c in value for c in '\r\n\0'):
            fail(module, '%s must not contain a line break or NUL' % name)
    return login_password, admin_password


def list_word_fault(value, password=True):
    """Why a word cannot stand in a line of the list of routers, or None: the
    line's words are parted by blanks, "#" starts a comment, and a word
    "site=NAME" is the router's site."""
    if value == '':
        return 'must not be empty'
    if any(c in LIST_BLANKS or ord(c) < 0x20 or ord(c) == 0x7f for c in value):
        return 'must not contain a blank, a line break or a control character'
    if value.startswith('#'):
        return 'must not start with #'
    if password and value.startswith(SITE_PREFIX):
        return 'must not start with %s' % SITE_PREFIX
    return None


def validate_routers(module):
    """The list of routers: addresses, each once; their own passwords as one
    line of the list can hold them. Messages never show a password."""
    seen = set()
    for index, entry in enumerate(module.params['routers']):
        where = 'routers[%d]' % index
        address = validate_address(module, entry['address'], '%s.address' % where)
        if address in seen:
            fail(module, '%s: the router %s is listed twice' % (where, address))
        seen.add(address)
        where = '%s (%s)' % (where, address)
        if entry['admin_password'] is not None and entry['login_password'] is None:
            fail(module, '%s: admin_password needs the login_password of the same router' % where)
        for name in ('login_password', 'admin_password'):
            if entry[name] is not None:
                why = list_word_fault(entry[name])
                if why:
                    hint = ' (give an empty login password as the task\'s login_password)' if entry[name] == '' else ''
                    fail(module, '%s: %s %s%s' % (where, name, why, hint))
        if entry['site'] is not None:
            why = list_word_fault(entry['site'], password=False)
            if why:
                fail(module, '%s: site %s' % (where, why))
    if not seen:
        fail(module, 'routers must list at least one router')


def fleet_text(routers, separate_admin):
    """The list of routers as zb-firmcast-cli --routers reads it: one router a
    line, its own passwords after its address. With --separate-admin a router
    with its own login password and no administrator password of its own
    uses its login password for both, as it would without."""
    lines = []
    for entry in routers:
        words = [entry['address']]
        if entry['login_password'] is not None:
            words.append(entry['login_password'])
            if entry['admin_password'] is not None:
                words.append(entry['admin_password'])
            elif separate_admin:
                words.append(entry['login_password'])
        if entry['site'] is not None:
            words.append(SITE_PREFIX + entry['site'])
        lines.append(' '.join(words))
    return ''.join(line + '\n' for line in lines).encode('utf-8')


def plan_options(module):
    """The options that the plan of a router follows, for the upgrade and the
    check alike."""
    return [option for name, option in RUN_FLAG_OPTIONS if module.params[name]]


def run_options(module):
    """The options of an upgrade that the task passes through."""
    params = module.params
    args = plan_options(module)
    if params['verify']:
        args.append('--verify' if params['verify_timeout'] is None else '--verify=%d' % params['verify_timeout'])
    elif params['verify_timeout'] is not None:
        fail(module, 'verify_timeout goes with verify')
    if params['restore_tftp_host']:
        args.append('--restore-tftp-host')
    for name, option in RUN_VALUE_OPTIONS:
        if params[name] is not None:
            args.append('%s=%s' % (option, params[name]))
    return args


def fleet_options(module):
    """The options of a fleet run; '=' keeps each value from being read as an option."""
    return ['%s=%s' % (option, module.params[name]) for name, option in FLEET_VALUE_OPTIONS
            if module.params[name] is not None]


class ListPipe(object):
    """A pipe that hands the list of routers to the program as /dev/fd/N: the
    program reads it like a file, and nothing reaches the disk. The list is
    written once the program runs, so that a long list cannot fill the pipe
    while nobody reads it."""

    def __init__(self, data):
        self.data = data
        self.read_fd, self.write_fd = os.pipe()

    def path(self):
        return '/dev/fd/%d' % self.read_fd

    def started(self, process):
        # The program holds its own copy of the reading end.
        os.close(self.read_fd)
        self.read_fd = None
        try:
            view = memoryview(self.data)
            while view:
                view = view[os.write(self.write_fd, view):]
        except OSError:
            pass  # the program stopped reading; its exit status tells why
        finally:
            os.close(self.write_fd)
            self.write_fd = None

    def close(self):
        for fd in (self.read_fd, self.write_fd):
            if fd is not None:
                os.close(fd)
        self.read_fd = self.write_fd = None


def run(module, args, data=None, list_pipe=None):
    """Runs the program in a private directory with --report there; returns
    rc, stdout, stderr and the report's lines. The passwords go down pipes;
    the directory holds only the report."""
    work = tempfile.mkdtemp(prefix='zb_firmcast-', dir=module.tmpdir)
    try:
        os.chmod(work, stat.S_IRWXU)
        report_path = os.path.join(work, 'report.jsonl')
        args = args[:2] + ['--report', report_path] + args[2:]
        kwargs = dict(check_rc=False, data=data, binary_data=True)
        if list_pipe is not None:
            kwargs.update(pass_fds=(list_pipe.read_fd,), before_communicate_callback=list_pipe.started)
        rc, stdout, stderr = module.run_command(args, **kwargs)
        return rc, stdout, stderr, read_reports(report_path)
    finally:
        if list_pipe is not None:
            list_pipe.close()
        shutil.rmtree(work, ignore_errors=True)


def failure_text(rc, code, message, stdout, stderr):
    if code not in (None, 0):
        return error_text(code, message)
    if rc == EXIT_INTERRUPTED:
        return '%s was interrupted' % CLI_NAME
    # The program's own complaint ("zb-firmcast-cli: ..."), not the hint after it.
    lines = (stderr or stdout or '').strip().splitlines()
    own = [line for line in lines if line.startswith(CLI_NAME + ': ')]
    last = own or lines
    return '%s ended with status %d%s' % (CLI_NAME, rc, ': ' + last[-1] if last else '')


def check_failed(report):
    """Whether a router's check failed: it could not be reached, or (from a
    program that plans nothing) the check did not end ok."""
    plan = report.get('plan')
    return plan == 'unreachable' if plan is not None else report.get('result') != 'ok'


def would_upgrade(report):
    """In check mode: whether a real run would upgrade the router, as the
    check planned it (it followed force and allow_downgrade). Without a plan
    in the report (a program that does not tell), a router that answered
    would be upgraded."""
    plan = report.get('plan')
    return plan == 'upgrade' if plan is not None else report.get('result') == 'ok'


def run_one(module, upgrade):
    """The single-router form."""
    router = validate_address(module, module.params['router'], 'router')
    login_password, admin_password = validate_common_passwords(module, upgrade)
    cli = find_cli(module)
    args = [cli, 'upgrade' if upgrade else 'check']
    args += run_options(module) if upgrade else plan_options(module)
    data = None
    # The check logs in with the passwords, when the task gives them.
    if login_password is not None:
        args.append('--password-stdin')
        if admin_password is not None:
            args.append('--separate-admin')
        data = password_input(login_password, admin_password)
    # The options end here: the address is never read as one.
    args += ['--', router]
    rc, stdout, stderr, reports = run(module, args, data)
    report = reports[-1] if reports else None

    if report is not None and isinstance(report.get('code'), int):
        code, message = report['code'], report.get('message') or ''
    else:
        code, message = error_from_output(stderr)
        message = message or ''
    result = dict(code=code, message=message, report=report, rc=rc, stdout=stdout, stderr=stderr)
    if not upgrade and report is not None:
        result['plan'] = report.get('plan')
    if rc != 0 or (not upgrade and report is not None and check_failed(report)):
        module.fail_json(msg=failure_text(rc, code, message, stdout, stderr), changed=False, **result)

    if module.params['check_only']:
        changed = False
    elif module.check_mode:
        changed = report is not None and would_upgrade(report)
    else:
        changed = report is None or report.get('result') != 'skipped'
    module.exit_json(changed=changed, **result)


def never_started(report):
    """A router the run did not start (the rollout stopped first, or it was
    interrupted before its turn): not a failure of its own."""
    return report.get('phase') == 'not-started' or report.get('result') == 'not-started'


def router_result(module, entry, report, upgrade):
    """One router's entry in the task's result."""
    item = dict(address=entry['address'], site=entry['site'], result=None, plan=None, changed=False,
                failed=True, code=None, message='', report=report)
    if report is None:
        item['message'] = 'no report line for this router'
        return item
    item['result'] = report.get('result')
    item['code'] = report.get('code') if isinstance(report.get('code'), int) else None
    item['message'] = report.get('message') or ''
    if upgrade:
        item['changed'] = item['result'] in UPGRADED_RESULTS
        item['failed'] = item['result'] not in DONE_RESULTS and not never_started(report)
    else:
        item['plan'] = report.get('plan')
        item['failed'] = check_failed(report)
        item['changed'] = not item['failed'] and not module.params['check_only'] and would_upgrade(report)
    return item


def run_fleet(module, upgrade):
    """A site's list of routers in one fleet run."""
    validate_routers(module)
    routers = module.params['routers']
    some_without = any(entry['login_password'] is None for entry in routers)
    login_password, admin_password = validate_common_passwords(module, upgrade and some_without)
    cli = find_cli(module)
    args = [cli, 'upgrade' if upgrade else 'check']
    if upgrade:
        args += run_options(module) + fleet_options(module)
    else:
        # The check logs in as the upgrade would, with the same passwords.
        args += plan_options(module)
        if module.params['jobs'] is not None:
            args.append('--jobs=%d' % module.params['jobs'])
    data = None
    if some_without:
        # The routers without passwords of their own take the task's; a check
        # without them logs in with empty passwords, as the single check does.
        args.append('--password-stdin')
        if admin_password is not None:
            args.append('--separate-admin')
        data = password_input(login_password if login_password is not None else '', admin_password)
    text = fleet_text(routers, some_without and admin_password is not None)
    list_pipe = ListPipe(text)
    args += ['--routers', list_pipe.path()]
    rc, stdout, stderr, reports = run(module, args, data, list_pipe)

    # The last line of each router (an earlier one may be a try that was
    # repeated).
    last = {}
    for report in reports:
        if isinstance(report.get('address'), str):
            last[report['address']] = report
    items = [router_result(module, entry, last.get(entry['address']), upgrade) for entry in routers]
    changed = any(item['changed'] for item in items)
    result = dict(code=None, message='', report=None, routers=items, rc=rc, stdout=stdout, stderr=stderr)
    failed = [item for item in items if item['failed']]
    waiting = [item for item in items if item['report'] is not None and never_started(item['report'])]
    if rc != 0 or failed:
        if (failed or waiting) and reports:
            msg = '; '.join('%s: %s' % (item['address'], error_text(item['code'], item['message'])
                                        if item['code'] not in (None, 0)
                                        else (item['result'] or item['message']))
                            for item in failed)
            msg = '%d of %d routers failed%s' % (len(failed), len(items), ': ' + msg if msg else '')
            if waiting:
                msg += '; %d not started (%s): %s' % (len(waiting), waiting[0]['message'],
                                                      ', '.join(item['address'] for item in waiting))
        else:
            code, message = error_from_output(stderr)
            msg = failure_text(rc, code, message or '', stdout, stderr)
        module.fail_json(msg=msg, changed=changed, **result)
    module.exit_json(changed=changed, **result)


def main():
    module = AnsibleModule(
        argument_spec=argument_spec(),
        mutually_exclusive=[('router', 'routers')],
        required_one_of=[('router', 'routers')],
        supports_check_mode=True,
    )
    upgrade = not module.params['check_only'] and not module.check_mode
    if module.params['router'] is not None:
        fleet_only = [name for name, option in FLEET_VALUE_OPTIONS if module.params[name] is not None]
        if fleet_only:
            fail(module, '%s: only with routers, not with router' % ', '.join(fleet_only))
        run_one(module, upgrade)
    else:
        run_fleet(module, upgrade)


if __name__ == '__main__':
    main()

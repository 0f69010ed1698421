#!/usr/bin/python
# -*- coding: utf-8 -*-
#
# Ansible module zb_firmcast: upgrades a QUARNE ZBN30e router to the firmware
# built into zb-firmcast-cli, or checks that the router answers, by running
# zb-firmcast-cli on the managed host. The passwords reach the program through
# a pipe (its standard input, --password-stdin): never a file on the host's
# disk, never a command line or an environment variable.

from __future__ import absolute_import, division, print_function
__metaclass__ = type


DOCUMENTATION = r'''
---
module: zb_firmcast
short_description: Upgrade a QUARNE ZBN30e router with zb-firmcast-cli
description:
  - Runs C(zb-firmcast-cli) on the managed host to upgrade one QUARNE ZBN30e
    router to the firmware revision built into the program, over the router's
    TELNET console (TCP port 23) and TFTP (UDP port 69). The managed host must
    therefore sit on the router's network; run the task on a host at each site.
  - With I(check_only), or when the playbook runs in check mode (C(--check)),
    only the router check runs (the console is opened and closed again); the
    router is not changed.
  - The passwords reach the program through a pipe, its standard input
    (C(--password-stdin)), and nothing with a password is written to the managed
    host's disk, so a task that is stopped (a timeout, Ctrl-C on the
    controller, a killed connection) leaves no password behind. They never
    appear on a command line, in the environment or in the task's result.
  - The router address is checked before the program runs (IPv4,
    dotted-decimal), and the program's options end with C(--) before it, so
    that an address can never be read as an option.
  - A failed upgrade or a router that does not answer the check fails the task
    with the program's error code and message.
  - An upgrade runs every time the task runs; the router's current firmware
    revision is not compared first.
version_added: "0.8.0"
author:
  - ZB-Firmcast developers
requirements:
  - the C(zb-firmcast-cli) package on the managed host
  - Python 3 on the managed host
options:
  router:
    description:
      - IPv4 address of the router, in dotted-decimal form (four numbers from
        0 to 255, without leading zeros, such as C(192.168.0.1)). Anything
        else (a name, IPv6, an option such as C(--help)) fails the task before
        the program runs.
    type: str
    required: true
  login_password:
    description:
      - The router's login password (at most 8 bytes; may be empty).
      - Required for an upgrade; not used by the router check.
      - Must not contain a line break.
    type: str
  admin_password:
    description:
      - The router's administrator password, when it differs from the login
        password (at most 8 bytes). When omitted, the login password is used
        for the administrator as well.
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
notes:
  - Check mode runs the router check only. As Ansible's check mode does, the
    task then reports C(changed) when a real run would upgrade the router,
    that is when the router answered and I(check_only) is false.
  - The upgrade takes about a minute per router and may wait up to three more
    minutes while the router writes its flash ROM; do not switch the router off
    meanwhile.
  - Turn on pipelining (C(ANSIBLE_PIPELINING=True) or C(pipelining) in
    C(ansible.cfg)) for the hosts that run this module. Without it Ansible
    itself writes each task with its arguments, the passwords included, to a
    file in its remote temporary directory, which a task stopped midway
    leaves on the host; the module itself writes no password anywhere.
  - Loop over the routers' addresses and look their passwords up by address,
    not over a list of objects that carry the passwords. Ansible prints the
    loop item with every result from C(-v) on, and C(no_log) covers the
    module's options only, not the loop item.
attributes:
  check_mode:
    support: full
    description: Runs the router check only.
  diff_mode:
    support: none
    description: No diff is produced.
'''

EXAMPLES = r'''
- name: Upgrade the router of this site
  zb_firmcast:
    router: 192.168.0.1
    login_password: "{{ vault_router_login }}"
    admin_password: "{{ vault_router_admin }}"

- name: Check that every router of this site answers
  zb_firmcast:
    router: "{{ item }}"
    check_only: true
  loop: "{{ site_routers }}"

- name: Upgrade every router of this site, one result per router, go on after a failure
  zb_firmcast:
    router: "{{ item }}"
    login_password: "{{ router_passwords[item].login }}"
    admin_password: "{{ router_passwords[item].admin | default(omit) }}"
    cli: /usr/bin/zb-firmcast-cli
  loop: "{{ site_routers }}"   # addresses only: the loop item is printed with -v
  register: upgrades
  ignore_errors: true
'''

RETURN = r'''
code:
  description:
    - The program's result code; 0 on success, otherwise the error code
      (for example 33074 when the router refused the login password).
    - Null when the program ended without a report (wrong usage, missing program).
  returned: always
  type: int
  sample: 0
message:
  description: The text of I(code), in UTF-8 (may be empty on success).
  returned: always
  type: str
report:
  description:
    - The program's report of the run (the JSON line that C(--report) writes),
      or null when the program wrote none.
  returned: always
  type: dict
  contains:
    address:
      description: The router's address.
      type: str
      sample: 192.168.0.1
    result:
      description: C(ok), C(failed) or C(interrupted).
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
rc:
  description: Exit status of zb-firmcast-cli (0 success, 1 the router failed, 2 wrong usage, 130 interrupted).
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
# 'error 33074 (0x8132): <text>', perhaps after the router's address and ': '.
# Four numbers from 0 to 255 without leading zeros, as inet_pton reads them.
_OCTET = r'(?:25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9]?[0-9])'
IPV4_DOTTED = re.compile(r'\A%s(?:\.%s){3}\Z' % (_OCTET, _OCTET))
ERROR_LINE = re.compile(r'^(?:\S+: )?error (\d+) \(0x[0-9A-Fa-f]+\): ?(.*)$', re.MULTILINE)


def password_input(login_password, admin_password):
    """What the program reads with --password-stdin: line 1 the login password,
    line 2 (with --separate-admin) the administrator password."""
    lines = [login_password]
    if admin_password is not None:
        lines.append(admin_password)
    return ''.join(line + '\n' for line in lines).encode('utf-8')


def read_report(path):
    """The last JSON object of the report file, or None."""
    try:
        with open(path, 'rb') as handle:
            lines = [line for line in handle.read().decode('utf-8', 'replace').splitlines() if line.strip()]
    except (IOError, OSError):
        return None
    if not lines:
        return None
    try:
        report = json.loads(lines[-1])
    except ValueError:
        return None
    return report if isinstance(report, dict) else None


def error_from_output(stderr):
    """Code and text of the last error line the program printed."""
    matches = ERROR_LINE.findall(stderr or '')
    if not matches:
        return None, None
    code, text = matches[-1]
    return int(code), text.strip()


def find_cli(module):
    cli = module.params['cli']
    if cli is None:
        return module.get_bin_path(CLI_NAME, required=True)
    if not os.path.isfile(cli) or not os.access(cli, os.X_OK):
        module.fail_json(msg='%s is not an executable file' % cli, code=None, message='', report=None)
    return cli


def validate_router(module):
    """The address as zb-firmcast-cli takes it: dotted-decimal IPv4 only."""
    router = module.params['router']
    if not IPV4_DOTTED.match(router):
        shown = router if len(router) <= 64 else router[:64] + '...'
        module.fail_json(msg='router must be an IPv4 address in dotted-decimal form, such as 192.168.0.1; got %s'
                         % json.dumps(shown), code=None, message='', report=None)
    return router


def validate_passwords(module, upgrade):
    login_password = module.params['login_password']
    admin_password = module.params['admin_password']
    if upgrade and login_password is None:
        module.fail_json(msg='login_password is required for an upgrade (use check_only for the router check)',
                         code=None, message='', report=None)
    for name in ('login_password', 'admin_password'):
        value = module.params[name]
        if value is not None and any(c in value for c in '\r\n\0'):
            module.fail_json(msg='%s must not contain a line break or NUL' % name,
                             code=None, message='', report=None)
    return login_password, admin_password


def run(module, cli, router, upgrade, login_password, admin_password):
    """Runs the program in a private directory; returns rc, stdout, stderr, report.
    The passwords go down the program's standard input; the directory holds
    only the report."""
    work = tempfile.mkdtemp(prefix='zb_firmcast-', dir=module.tmpdir)
    try:
        os.chmod(work, stat.S_IRWXU)
        report_path = os.path.join(work, 'report.jsonl')
        args = [cli, 'upgrade' if upgrade else 'check', '--report', report_path]
        data = None
        if upgrade:
            args.append('--password-stdin')
            if admin_password is not None:
                args.append('--separate-admin')
            data = password_input(login_password, admin_password)
        # The options end here: the address is never read as one.
        args += ['--', router]
        rc, stdout, stderr = module.run_command(args, check_rc=False, data=data, binary_data=True)
        return rc, stdout, stderr, read_report(report_path)
    finally:
        shutil.rmtree(work, ignore_errors=True)


def main():
    module = AnsibleModule(
        argument_spec=dict(
            router=dict(type='str', required=True),
            login_password=dict(type='str', no_log=True),
            admin_password=dict(type='str', no_log=True),
            check_only=dict(type='bool', default=False),
            cli=dict(type='path'),
        ),
        supports_check_mode=True,
    )
    check_only = module.params['check_only']
    upgrade = not check_only and not module.check_mode
    router = validate_router(module)
    login_password, admin_password = validate_passwords(module, upgrade)
    cli = find_cli(module)

    rc, stdout, stderr, report = run(module, cli, router, upgrade, login_password, admin_password)

    if report is not None and isinstance(report.get('code'), int):
        code, message = report['code'], report.get('message') or ''
    else:
        code, message = error_from_output(stderr)
        message = message or ''
    result = dict(code=code, message=message, report=report, rc=rc, stdout=stdout, stderr=stderr)

    if rc != 0:
        if code not in (None, 0):
            msg = 'error %d (0x%X): %s' % (code, code, message)
        elif rc == EXIT_INTERRUPTED:
            msg = '%s was interrupted' % CLI_NAME
        else:
            last = (stderr or stdout or '').strip().splitlines()
            msg = '%s ended with status %d%s' % (CLI_NAME, rc, ': ' + last[-1] if last else '')
        module.fail_json(msg=msg, changed=False, **result)

    # An upgrade that ended well changed the router, unless the router ran
    # the built-in revision already (skipped). The router check changes
    # nothing; in check mode it tells whether a real run would upgrade.
    skipped = isinstance(report, dict) and report.get('result') == 'skipped'
    module.exit_json(changed=not check_only and not skipped, **result)


if __name__ == '__main__':
    main()

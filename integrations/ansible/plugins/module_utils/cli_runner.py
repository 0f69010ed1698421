# -*- coding: utf-8 -*-
#
# Running zb-firmcast-cli on the managed host: in the language the task
# asks for, whatever the host's locale; with its report in a private
# directory; the passwords on its standard input and the list of routers on
# a pipe, never in a file.

from __future__ import absolute_import, division, print_function
__metaclass__ = type

import os
import re
import shutil
import stat
import tempfile

from ansible_collections.zbfirmcast.router.plugins.module_utils.cli_inventory import inventory_rows
from ansible_collections.zbfirmcast.router.plugins.module_utils.cli_report import read_report_file
from ansible_collections.zbfirmcast.router.plugins.module_utils.cli_results import CLI_NAME

# The program speaks English when its locale variables name an English
# locale, Japanese otherwise: LANGUAGE decides first, then LC_ALL. Both are
# set, so that neither the host's locale nor one of Ansible's fallbacks (C,
# C.UTF-8) chooses. The program needs no such locale installed: it reads
# only the names.
LANGUAGE_ENVIRONMENTS = {
    'en': {'LC_ALL': 'en_US.UTF-8', 'LANGUAGE': 'en'},
    'ja': {'LC_ALL': 'ja_JP.UTF-8', 'LANGUAGE': 'ja'},
}
LANGUAGES = tuple(sorted(LANGUAGE_ENVIRONMENTS))

# "Firmware:  QUARNE ZBN30e Rev. 3.02.15" of --version.
BUILT_IN_REVISION = re.compile(r'\bRev\. ?([0-9]+(?:\.[0-9]+)+)')


def language_environment(language):
    return dict(LANGUAGE_ENVIRONMENTS[language])


def built_in_revision(version_text):
    """The firmware revision built into the program, from its --version; None
    when that does not name one."""
    match = BUILT_IN_REVISION.search(version_text or '')
    return match.group(1) if match else None


def password_input(login_password, admin_password):
    """What the program reads with --password-stdin: line 1 the login password,
    line 2 (with --separate-admin) the administrator password."""
    lines = [login_password]
    if admin_password is not None:
        lines.append(admin_password)
    return ''.join(line + '\n' for line in lines).encode('utf-8')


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


class CliRunner(object):
    """Runs the program for one task: the module, the program's path and the
    language."""

    def __init__(self, module, cli, language):
        self.module = module
        self.cli = cli
        self.environment = language_environment(language)

    def version_text(self):
        rc, stdout, stderr = self.module.run_command([self.cli, '--version'], check_rc=False,
                                                     environ_update=self.environment)
        return stdout if rc == 0 else ''

    def run(self, command, args, data=None, list_pipe=None):
        """Runs `program command --quiet --report FILE args...` in a private
        directory, which holds only the report and its inventory; returns
        rc, stdout, stderr, the report's lines and the inventory's rows
        (None when there is none). --quiet leaves the output to the failures
        and the summary: the report has the rest."""
        work = tempfile.mkdtemp(prefix='zb_firmcast-', dir=self.module.tmpdir)
        try:
            os.chmod(work, stat.S_IRWXU)
            report_path = os.path.join(work, 'report.jsonl')
            argv = [self.cli, command, '--quiet', '--report', report_path] + args
            kwargs = dict(check_rc=False, data=data, binary_data=True, environ_update=self.environment)
            if list_pipe is not None:
                kwargs.update(pass_fds=(list_pipe.read_fd,), before_communicate_callback=list_pipe.started)
            rc, stdout, stderr = self.module.run_command(argv, **kwargs)
            lines = read_report_file(report_path)
            return rc, stdout, stderr, lines, self.inventory(report_path, work) if lines else None
        finally:
            if list_pipe is not None:
                list_pipe.close()
            shutil.rmtree(work, ignore_errors=True)

    def inventory(self, report_path, work):
        """The program's own inventory of the report (report --inventory),
        as rows; None when it could not make one."""
        inventory_path = os.path.join(work, 'inventory.json')
        argv = [self.cli, 'report', '--inventory', inventory_path, '--', report_path]
        rc, stdout, stderr = self.module.run_command(argv, check_rc=False, environ_update=self.environment)
        if rc != 0:
            return None
        try:
            with open(inventory_path, 'rb') as handle:
                return inventory_rows(handle.read())
        except (IOError, OSError):
            return None


def own_complaint(stdout, stderr):
    """The program's own complaint ("zb-firmcast-cli: ..."), not the hint
    after it; else its last line."""
    lines = (stderr or stdout or '').strip().splitlines()
    own = [line for line in lines if line.startswith(CLI_NAME + ': ')]
    last = own or lines
    return last[-1] if last else ''

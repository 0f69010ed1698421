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
  - In check mode (C(--check)) the program runs the router check only
    (C(check), or C(check --routers) for a list), with the task's passwords,
    I(force) and I(allow_downgrade); it logs in, reads each router's
    revision and plans it as the upgrade would. No router is changed. A
    router that the upgrade would fail (a refused password, no answer, a
    downgrade without I(allow_downgrade), another model) fails the task
    already in check mode; a router planned C(upgrade) shows as changed.
  - With I(check_only) the router check runs as such, in any mode; it fails
    only for a router that does not answer, and never reports C(changed).
  - With C(--diff) the task shows each router's revision and TFTP host
    before and after (in check mode, after as the upgrade would leave them).
  - The program runs with its language pinned (I(language)), so that its
    messages, and the task's C(msg), are English on every host, whatever its
    locale (C and C.UTF-8 included).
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
  - A failed upgrade fails the task with the program's error code and
    message; in a fleet run the other routers of the list are still
    upgraded.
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
      - Each entry is either a router's address (a string, as
        C(groups['site_a']) gives a group's hosts when the inventory names
        the routers by address), or a dict with the router's C(address) and,
        optionally, its own passwords and site.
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
      behind:
        description:
          - The address of the router of the same list that this one sits
            behind (its way to the managed host goes through that one). An
            upgrade upgrades the routers behind a router before it, and starts
            that router only once every router behind it has ended, its
            verify included (C(behind=) in the program's list). An address
            not in I(routers), or a loop of routers behind each other, fails
            the task before the program runs. A check takes no heed of it.
        type: str
        version_added: "1.0.0"
  login_password:
    description:
      - The router's login password (at most 8 bytes; may be empty). With
        I(routers), the login password of every router that has none of its
        own.
      - Required for an upgrade, and so in check mode, of a router without
        its own passwords. With I(check_only) the check logs in with it when
        it is given (with empty passwords otherwise).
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
        upgrade, in any mode. The task then never reports C(changed), and
        fails only for a router that does not answer.
    type: bool
    default: false
  cli:
    description:
      - Path of the C(zb-firmcast-cli) program on the managed host.
      - By default it is looked up in C(PATH).
    type: path
  language:
    description:
      - The language of the program's messages (C(message) of each router,
        and the task's C(msg)), whatever the managed host's locale.
      - C(en) English, C(ja) Japanese.
    type: str
    choices: [en, ja]
    default: en
    version_added: "1.0.0"
  jobs:
    description:
      - With I(routers), how many routers are upgraded (checked, in check
        mode) at once (C(--jobs)); the program's default when omitted.
    type: int
    version_added: "0.8.1"
  timeout:
    description:
      - The limit of one router's whole run in seconds (C(--timeout)); past it
        the router's run stops and counts as failed.
    type: int
    version_added: "0.8.1"
  connect_timeout:
    description:
      - How long a router's console may stay silent, in seconds, before the
        router counts as unreachable (C(--connect-timeout), 1 to 3600; the
        program's default is 10). A refused connection ends at once.
    type: int
    version_added: "1.0.0"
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
        (C(--allow-downgrade)); without it such a router is refused and fails
        (though it counts toward no I(max_failures) and fails no wave's
        gate).
    type: bool
    default: false
    version_added: "0.8.1"
  max_failures:
    description:
      - With I(routers), start no further router once this many have failed
        (C(--max-failures)); a number such as C(2) or a share of the list such
        as C(20%). A router refused by policy (a newer revision, another
        model) is no failure here; with I(waves), the failures of all waves
        count together.
      - It counts routers of this task's list; Ansible's C(max_fail_percentage)
        counts the site hosts whose task failed.
    type: str
    version_added: "0.8.1"
  canary:
    description:
      - With I(routers), upgrade the first N routers of the list alone, and go
        on with the rest only when all of them succeeded (C(--canary)), the
        same as I(waves) C(N,100%). Not with I(waves).
    type: int
    version_added: "0.8.1"
  waves:
    description:
      - With I(routers), upgrade in waves (C(--waves)), such as
        C(1,5%,25%,100%) (the first router alone, then up to 5 % of the
        list, and so on); the last must be C(100%) or the list's count. A
        wave starts only once the one before it has ended and its gate held
        (I(wave_success), I(soak)). Each router's report line carries its
        C(wave).
    type: str
    version_added: "1.0.0"
  wave_success:
    description:
      - With I(waves) or I(canary), the share of a wave's routers that must
        end C(ok), C(skipped) or C(verified) for the next wave to start, such
        as C(90%) (C(--wave-success); the program's default is C(100%)). A
        router refused by policy counts neither way.
    type: str
    version_added: "1.0.0"
  soak:
    description:
      - With I(waves) or I(canary), wait this long after a wave (C(--soak),
        such as C(15m), C(1h) or seconds), then log into its routers again;
        one that does not answer or shows the old revision fails the gate.
    type: str
    version_added: "1.0.0"
  retry:
    description:
      - With I(routers), try a router whose console could not be reached up to
        this many more times, at the back of the queue (C(--retry)); the
        check of check mode retries as well.
    type: int
    version_added: "0.8.1"
  retry_until:
    description:
      - With I(routers), try a router whose console could not be reached
        again, with a doubling wait, until this time (C(HH:MM) or ISO 8601)
        or for this long (such as C(2h)) rather than a number of times
        (C(--retry-until)); with I(retry) as well, whichever ends first.
    type: str
    version_added: "1.0.0"
  retry_delay:
    description:
      - With I(retry) or I(retry_until), the first wait in seconds before a
        router is tried again, doubled each time (C(--retry-delay)).
    type: int
    version_added: "0.8.1"
  per_site:
    description:
      - With I(routers), run no more than this many routers of one I(site) at
        once (C(--per-site)).
    type: int
    version_added: "0.8.1"
  start_at:
    description:
      - With I(routers), start no router before this moment, local time
        C(HH:MM) or ISO 8601 (C(--start-at)); the program waits until then.
    type: str
    version_added: "1.0.0"
  stop_starting_at:
    description:
      - With I(routers), start no router after this moment, local time
        C(HH:MM) or ISO 8601 (C(--stop-starting-at)); routers already running
        finish.
    type: str
    version_added: "0.8.1"
  html_file:
    description:
      - With I(routers), the upgrade keeps this file on the managed host as
        the rollout's self-contained HTML page, written as it starts, anew as
        routers end and a last time at its end (C(--html)); not in check mode.
      - A file the program cannot write is said in I(stderr); the upgrade
        goes on.
    type: path
    version_added: "1.0.0"
  inventory_file:
    description:
      - With I(routers), the upgrade keeps this file on the managed host as
        the inventory of its routers (C(--inventory)), CSV for a name ending
        in C(.csv), JSON for C(.json), as I(html_file); not in check mode.
      - The result's I(inventory) holds the same rows in any case.
    type: path
    version_added: "1.0.0"
  junit_file:
    description:
      - With I(routers), the upgrade keeps this file on the managed host as
        JUnit XML, a test case per router (C(--junit)), as I(html_file); not
        in check mode.
    type: path
    version_added: "1.0.0"
  metrics_file:
    description:
      - With I(routers), the upgrade keeps this file on the managed host in
        the Prometheus text format (C(--metrics)), as I(html_file), for the
        host's node_exporter textfile collector (a name ending in C(.prom));
        not in check mode.
    type: path
    version_added: "1.0.0"
  on_event:
    description:
      - With I(routers), the program on the managed host that the upgrade
        runs for each router that ends, when the rollout stops starting
        routers and when it ends, with the event as one line of JSON on its
        standard input (C(--on-event); no shell). At most four run at once,
        each for at most 10 seconds; one that fails is said in I(stderr), and
        the upgrade goes on. Not in check mode.
    type: path
    version_added: "1.0.0"
  on_event_args:
    description:
      - With I(on_event), its program's arguments, each as given, in order
        (C(--on-event-arg)).
    type: list
    elements: str
    version_added: "1.0.0"
notes:
  - Check mode runs the router check only, and its verdict is the upgrade's
    to be. A router planned C(upgrade) shows as changed; one planned C(skip)
    (it already runs the built-in revision) as unchanged; one planned
    C(refuse) (a newer revision without I(allow_downgrade), another model, a
    refused login or administrator password) or C(unreachable) fails, as the
    upgrade would. Each router's plan is in I(routers) of the result.
  - I(max_failures), I(canary), I(waves), I(per_site) and I(jobs) count
    routers of the task's list; Ansible's C(serial) and C(max_fail_percentage) count the
    site hosts that run the task. The collection's README shows how they
    work together.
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
  - Ansible shows a task's diff only when the task succeeds. The result of a
    failed task still holds C(diff), and each router's C(revision_before) and
    C(revision_after) in I(routers).
attributes:
  action:
    support: full
    description: The controller turns plain addresses in I(routers) into entries before the module runs.
  check_mode:
    support: full
    description:
      - Runs the router check only, and fails the routers that the upgrade would
        fail.
  diff_mode:
    support: full
    description: Each router's revision and TFTP host before and after.
  platform:
    support: full
    platforms: posix
    description: The managed host runs zb-firmcast-cli, a Linux program.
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

- name: Upgrade the routers of the group site_a, named by address in the inventory
  zbfirmcast.router.zb_firmcast:
    routers: "{{ groups['site_a'] }}"
    login_password: "{{ vault_site_a_login }}"
    jobs: 4

- name: Upgrade every router of this site in one run, three at once, verified
  zbfirmcast.router.zb_firmcast:
    routers:
      - address: 192.168.10.1
        login_password: "{{ vault_passwords['192.168.10.1'].login }}"
        admin_password: "{{ vault_passwords['192.168.10.1'].admin }}"
      - 192.168.10.2
      - 192.168.10.3
    login_password: "{{ vault_site_login }}"   # for the routers without their own
    jobs: 3
    verify: true
    max_failures: 1
  register: site_upgrade

- name: The site in waves in the night's window, the access router after the routers behind it
  zbfirmcast.router.zb_firmcast:
    routers:
      - 192.168.20.1
      - address: 192.168.20.11
        behind: 192.168.20.1
      - address: 192.168.20.12
        behind: 192.168.20.1
      - 192.168.20.13
    login_password: "{{ vault_site_login }}"
    waves: "1,50%,100%"
    wave_success: "90%"
    soak: 10m
    verify: true
    start_at: "02:00"
    stop_starting_at: "05:00"
    retry_until: "04:30"

- name: One line per router
  ansible.builtin.debug:
    msg: "{{ item.address }}: {{ item.result }} {{ item.revision_before }} -> {{ item.revision_after }} {{ item.message }}"
  loop: "{{ site_upgrade.routers }}"
  loop_control:
    label: "{{ item.address }}"
'''

RETURN = r'''
routers:
  description:
    - One result per router, in the order of the list; with I(router), a
      list of one.
  returned: when the program ran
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
        - The result of the router's report line, or null when the program
          wrote none for it.
        - For an upgrade C(ok), C(skipped) (it ran the built-in revision
          already), C(verified), C(failed), C(refused) (left alone by
          policy, as a newer revision or another model),
          C(not-verified), C(verify-timeout), C(verify-unknown),
          C(interrupted) (also for a router of the list the run never started)
          or C(timeout); for a check C(ok) (planned), C(failed) or
          C(interrupted).
      type: str
      sample: ok
    plan:
      description:
        - In check mode or with I(check_only), what a real run would do with
          the router (C(upgrade), C(skip), C(refuse) or C(unreachable)), or
          null when the check ended without a plan; null for an upgrade.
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
        - Whether the router's run failed; in check mode, whether the upgrade
          would fail it; with I(check_only), whether it did not answer.
        - A router the run never started (the rollout stopped first, as after
          I(max_failures), a wave's gate or I(stop_starting_at)) is not
          failed; its report line's C(phase) is C(not-started), its C(stop)
          says why, and the task's C(msg) names it.
      type: bool
      sample: false
    code:
      description: The router's result code (0 on success), or null without a report line.
      type: int
      sample: 0
    message:
      description: The text of the router's result code, in the task's I(language).
      type: str
      sample: "The transfer completed successfully."
    revision_before:
      description:
        - The firmware revision the router ran before the run, as its
          greeting showed it; null when unknown (the router was not reached,
          refused the login, or showed none).
      type: str
      sample: "3.01.07"
    revision_after:
      description:
        - The revision the router runs after the run. With I(verify), the one
          the verify read; without, the built-in revision once the router
          took the image whole. The revision before when nothing reached its
          flash memory (skipped, refused, failed before or during the
          transfer). In check mode, the revision the upgrade would leave.
          Null when unknown.
      type: str
      sample: "3.02.15"
    report:
      description:
        - The router's report line as the program wrote it (the last one, when
          the router was tried more than once), or null when it wrote none.
          The keys are those of REPORT in zb-firmcast-cli(1); a line of an
          upgrade and a line of a check differ as below.
      type: dict
      sample: {"address": "192.168.10.1", "result": "ok", "code": 0}
      contains: &report_keys
        address:
          description: The router's address.
          type: str
          sample: 192.168.10.1
        result:
          description: The result, as I(result) above.
          type: str
          sample: ok
        code:
          description: The error code, 0 on success.
          type: int
          sample: 0
        message:
          description: The code's text, in the task's I(language).
          type: str
          sample: "The transfer completed successfully."
        started:
          description: When the run began (UTC, ISO 8601).
          type: str
          sample: "2026-12-15T13:45:01.250Z"
        ended:
          description: When the run ended (UTC, ISO 8601).
          type: str
          sample: "2026-12-15T13:45:38.020Z"
        seconds:
          description: The run's duration in seconds.
          type: float
          sample: 36.77
        format:
          description: The version of the line's form (now 4).
          type: int
          sample: 4
        tries:
          description:
            - How many times the fleet run tried the router (more with
              I(retry), 0 for a router never started). Only in a fleet run's
              line.
          type: int
          sample: 1
        site:
          description: The router's site, or null. Only in a fleet run's line.
          type: str
          sample: osaka
        wave:
          description:
            - The router's wave (from 1) with I(waves) or I(canary), or null.
          type: int
          sample: 2
        stop:
          description:
            - Why the rollout left the router out (its C(phase) is
              C(not-started)) - C(canary), C(wave-gate), C(failure-limit),
              C(window), C(interrupt) or C(report-lost) - or null.
          type: str
          sample: wave-gate
        bytes:
          description: Upgrade only. Image bytes the router acknowledged.
          type: int
          sample: 983040
        resends:
          description: Upgrade only. TFTP data blocks sent again.
          type: int
          sample: 0
        tftp_host_before:
          description:
            - Upgrade only. The router's TFTP host setting before the run,
              as C(mode) (C(none), C(address) or C(any)) and C(address); null
              when the run never read it.
          type: dict
          sample: {"mode": "none", "address": ""}
          contains:
            mode:
              description: C(none), C(address) or C(any).
              type: str
              sample: none
            address:
              description: The host allowed, for C(address); else empty.
              type: str
              sample: ""
        phase:
          description:
            - Upgrade only. Where the run ended, C(console) (logging in,
              before the transfer), C(transfer), C(flashing) (every block
              acknowledged, the router writes its flash memory), C(cleanup)
              (the clean-up after a failure did not get through), C(done) or
              C(not-started) (a router of the list the run never began).
          type: str
          sample: done
        phases:
          description:
            - Upgrade only, from the report's form 4 on. When each phase the run went
              through began and ended (C(console), C(transfer), C(flashing),
              C(verify), C(cleanup)), each a dict of C(began) and C(ended) (UTC
              times with milliseconds); empty for a router the run never began.
          type: dict
          sample: {"console": {"began": "2026-12-15T13:45:01.250Z", "ended": "2026-12-15T13:45:03.020Z"}}
        tftp_host_after:
          description:
            - Upgrade only. The router's TFTP host when the run ended, as far
              as the program knows, C(this-pc) (this host is allowed),
              C(none), C(unchanged), C(restored) (set back to
              I(tftp_host_before) after the verify) or C(unknown).
          type: str
          sample: this-pc
        revision_before:
          description: Upgrade only. The revision the greeting showed before the run, or null.
          type: str
          sample: "3.01.07"
        revision_after:
          description: Upgrade only. The revision the verify read last, or null (no I(verify)).
          type: str
          sample: "3.02.15"
        images_received:
          description:
            - Upgrade only. How many times the router received the firmware image,
              this run and the earlier lines of the report the program read for
              it; the task's report is fresh, so here it counts this run alone
              (0 or 1). Missing in lines written before the key came.
          type: int
          sample: 1
        revision_last_seen:
          description:
            - Upgrade only. The last revision the router was seen with, this
              run's (I(revision_after), else I(revision_before)) or else that of
              the earlier lines the program read; null when none was.
          type: str
          sample: "3.01.07"
        plan:
          description:
            - Check only. C(upgrade), C(skip), C(refuse) or C(unreachable), or
              null when the check ended without one.
          type: str
          sample: upgrade
        revision:
          description: Check only. The revision the greeting showed, or null.
          type: str
          sample: "3.01.07"
        tftp_host:
          description: Check only. The TFTP host setting, as I(tftp_host_before), or null.
          type: dict
          sample: {"mode": "none", "address": ""}
        rtt_ms:
          description: Check only. The console's round trip in milliseconds, or null.
          type: int
          sample: 3
code:
  description:
    - With I(router), the program's result code; 0 on success, otherwise the
      error code (for example 33074 when the router refused the login
      password).
  returned: with router, when the program wrote its report line
  type: int
  sample: 0
message:
  description: With I(router), the text of I(code), in the task's I(language) (may be empty on success).
  returned: with router, when the program wrote its report line
  type: str
  sample: "The transfer completed successfully."
report:
  description: With I(router), the program's report line, as I(report) of I(routers).
  returned: with router, when the program wrote its report line
  type: dict
  sample: {"address": "192.168.0.1", "result": "ok", "code": 0, "message": "The transfer completed successfully.",
           "started": "2026-12-15T13:45:01.250Z", "ended": "2026-12-15T13:45:38.020Z", "seconds": 36.77,
           "bytes": 983040, "resends": 0, "tftp_host_before": {"mode": "none", "address": ""}, "phase": "done",
           "tftp_host_after": "this-pc", "revision_before": "3.01.07", "revision_after": null, "format": 3}
  contains: *report_keys
plan:
  description:
    - With I(router), in check mode or with I(check_only), what a real run
      would do with the router (C(upgrade), C(skip), C(refuse) or
      C(unreachable)).
  returned: with router, in check mode or with check_only, when the check planned the router
  type: str
  sample: upgrade
diff:
  description:
    - In diff mode, one diff per router, in the order of the list; before
      and after each give the router's C(revision) and C(tftp_host) (C(none),
      C(any), an address, C(this-pc) or C(unknown)).
  returned: in diff mode, when the program ran
  type: list
  elements: dict
  contains:
    before_header:
      description: The router's address.
      type: str
      sample: 192.168.10.1
    after_header:
      description: The router's address.
      type: str
      sample: 192.168.10.1
    before:
      description: The router's revision and TFTP host before the run.
      type: str
      sample: "revision: 3.01.07\ntftp_host: none\n"
    after:
      description: The router's revision and TFTP host after the run (in check mode, as the upgrade would leave them).
      type: str
      sample: "revision: 3.02.15\ntftp_host: this-pc\n"
inventory:
  description:
    - One row per router of the task that the program wrote a report line
      for, in the order of the list; the row of C(zb-firmcast-cli report
      --inventory), which the program makes from the task's report, with
      the same columns.
    - Which routers still run an old revision is C(built_in) not true.
  returned: when the program wrote a report line
  type: list
  elements: dict
  version_added: "1.0.0"
  contains:
    address:
      description: The router's address.
      type: str
      sample: 192.168.10.1
    site:
      description: The router's site, or null.
      type: str
      sample: osaka
    revision:
      description:
        - The revision the router was last seen with (the verify's, else the
          greeting's before the run, else a check's), or null when none was
          seen.
      type: str
      sample: "3.02.15"
    revision_seen:
      description: When it was seen with it (UTC, with milliseconds), or null.
      type: str
      sample: "2026-12-15T13:45:38.020Z"
    built_in:
      description: Whether that is the revision built into the program; null when no revision was seen.
      type: bool
      sample: true
    result:
      description: The result of the router's latest line (as I(result) of I(routers)).
      type: str
      sample: verified
    ended:
      description: When the router's latest line ended (UTC, with milliseconds).
      type: str
      sample: "2026-12-15T13:45:38.020Z"
    plan:
      description: In check mode or with I(check_only), the check's plan; else null.
      type: str
      sample: upgrade
    images_received:
      description: How many times the router received the image (0 or 1 for one task).
      type: int
      sample: 1
    tries:
      description: How many times the program tried the router.
      type: int
      sample: 1
    trusts_this_pc:
      description:
        - Whether the router trusts the managed host as its TFTP host after
          the run; null when that is not known (a clean-up that did not get
          through).
      type: bool
      sample: true
rc:
  description: Exit status of zb-firmcast-cli (0 success, 1 a router failed, 2 wrong usage, 128 + the signal when stopped, 130 for Ctrl-C).
  returned: when the program ran
  type: int
  sample: 0
stdout:
  description:
    - What the program printed on standard output, run quiet (C(--quiet)),
      with its language pinned. For a list, its summary (and the routers that
      failed); the routers' progress is not kept, the report is in
      I(routers).
  returned: when the program ran
  type: str
  sample: "fleet: done 3  failed 0  running 0  waiting 0  elapsed 1:02"
stdout_lines:
  description: I(stdout), one line an item.
  returned: when the program ran
  type: list
  elements: str
  sample: ["fleet: done 3  failed 0  running 0  waiting 0  elapsed 1:02"]
stderr:
  description: What the program printed on standard error (its errors).
  returned: when the program ran
  type: str
  sample: ""
stderr_lines:
  description: I(stderr), one line an item.
  returned: when the program ran
  type: list
  elements: str
  sample: []
'''

import os

from ansible.module_utils.basic import AnsibleModule

from ansible_collections.zbfirmcast.router.plugins.module_utils.cli_inventory import task_inventory
from ansible_collections.zbfirmcast.router.plugins.module_utils.cli_options import (
    CHECK, FLEET, SINGLE, UPGRADE as UPGRADE_COMMAND, cli_parameters, option_faults, program_options)
from ansible_collections.zbfirmcast.router.plugins.module_utils.cli_report import last_line_of_each
from ansible_collections.zbfirmcast.router.plugins.module_utils.cli_results import (
    CLI_NAME, EXIT_INTERRUPTED, never_started)
from ansible_collections.zbfirmcast.router.plugins.module_utils.cli_runner import (
    LANGUAGES, CliRunner, ListPipe, built_in_revision, own_complaint, password_input)
from ansible_collections.zbfirmcast.router.plugins.module_utils.router_diff import task_diff
from ansible_collections.zbfirmcast.router.plugins.module_utils.router_list import (
    address_fault, list_text, routers_fault, some_without_passwords)
from ansible_collections.zbfirmcast.router.plugins.module_utils.router_result import (
    CHECK_MODE, CHECK_ONLY, UPGRADE, failure_text, needs_built_in_revision, router_entry)


def module_parameters():
    parameters = dict(
        router=dict(type='str'),
        routers=dict(type='list', elements='dict', options=dict(
            address=dict(type='str', required=True),
            login_password=dict(type='str', no_log=True),
            admin_password=dict(type='str', no_log=True),
            site=dict(type='str'),
            behind=dict(type='str'),
        )),
        login_password=dict(type='str', no_log=True),
        admin_password=dict(type='str', no_log=True),
        check_only=dict(type='bool', default=False),
        cli=dict(type='path'),
        language=dict(type='str', choices=list(LANGUAGES), default='en'),
    )
    parameters.update(cli_parameters())
    return parameters


def fail(module, msg):
    """Fails the task before the program runs: nothing reached a router."""
    module.fail_json(msg=msg, changed=False)


def common_passwords(module, needed):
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


def find_cli(module):
    cli = module.params['cli']
    if cli is None:
        return module.get_bin_path(CLI_NAME, required=True)
    if not os.path.isfile(cli) or not os.access(cli, os.X_OK):
        fail(module, '%s is not an executable file' % cli)
    return cli


def password_options(login_password, admin_password):
    """--password-stdin (and --separate-admin) and the input they read."""
    args = ['--password-stdin'] + (['--separate-admin'] if admin_password is not None else [])
    return args, password_input(login_password, admin_password)


def single_call(module, kind):
    """One router: its entry, the passwords' options and input, and the
    address after "--", where it is never read as an option."""
    params = module.params
    fault = address_fault(params['router'], 'router')
    if fault:
        fail(module, fault)
    login_password, admin_password = common_passwords(module, kind != CHECK_ONLY)
    args, data = [], None
    # The check logs in with the passwords, when the task gives them.
    if login_password is not None:
        args, data = password_options(login_password, admin_password)
    return [dict(address=params['router'])], args + ['--', params['router']], data, None


def fleet_call(module, kind):
    """A site's list of routers in one fleet run: the entries, the
    passwords' options and input, and the list the program reads from a
    pipe."""
    routers = module.params['routers']
    fault = routers_fault(routers)
    if fault:
        fail(module, fault)
    some_without = some_without_passwords(routers)
    login_password, admin_password = common_passwords(module, kind != CHECK_ONLY and some_without)
    args, data = [], None
    if some_without:
        # The routers without passwords of their own take the task's; a check
        # without them logs in with empty passwords, as the single check does.
        args, data = password_options(login_password if login_password is not None else '', admin_password)
    return routers, args, data, list_text(routers, some_without and admin_password is not None)


def run_program(runner, command, args, data, list_data):
    if list_data is None:
        return runner.run(command, args, data)
    list_pipe = ListPipe(list_data)
    return runner.run(command, args + ['--routers', list_pipe.path()], data, list_pipe)


def failure_message(form, kind, rc, items, lines, stdout, stderr):
    """The task's msg when it fails: each router that failed (or in check mode
    would fail) in the program's words, and the routers never started; the
    program's own complaint when it ran no router."""
    failed = [item for item in items if item['failed']]
    waiting = [item for item in items if item['report'] is not None and never_started(item['report'])]
    would = kind == CHECK_MODE
    if form == SINGLE and failed and lines:
        item = failed[0]
        if item['code'] in (None, 0) and rc == EXIT_INTERRUPTED:
            return '%s was interrupted' % CLI_NAME
        return ('the upgrade would fail: ' if would else '') + failure_text(item)
    if (failed or waiting) and lines:
        parts = '; '.join('%s: %s' % (item['address'], failure_text(item)) for item in failed)
        msg = '%d of %d routers %s%s' % (len(failed), len(items), 'would fail the upgrade' if would else 'failed',
                                         ': ' + parts if parts else '')
        if waiting:
            msg += '; %d not started (%s): %s' % (len(waiting), waiting[0]['message'],
                                                  ', '.join(item['address'] for item in waiting))
        return msg
    if rc == EXIT_INTERRUPTED:
        return '%s was interrupted' % CLI_NAME
    complaint = own_complaint(stdout, stderr)
    return '%s ended with status %d%s' % (CLI_NAME, rc, ': ' + complaint if complaint else '')


def main():
    module = AnsibleModule(
        argument_spec=module_parameters(),
        mutually_exclusive=[('router', 'routers')],
        required_one_of=[('router', 'routers')],
        supports_check_mode=True,
    )
    params = module.params
    form = SINGLE if params['router'] is not None else FLEET
    kind = CHECK_ONLY if params['check_only'] else CHECK_MODE if module.check_mode else UPGRADE
    faults = option_faults(params, form)
    if faults:
        fail(module, faults[0])
    call = single_call if form == SINGLE else fleet_call
    entries, call_args, data, list_data = call(module, kind)
    command = UPGRADE_COMMAND if kind == UPGRADE else CHECK
    runner = CliRunner(module, find_cli(module), params['language'])
    rc, stdout, stderr, lines, rows = run_program(runner, command, program_options(params, command, form) + call_args,
                                                  data, list_data)

    built_in = built_in_revision(runner.version_text()) if needs_built_in_revision(lines, kind) else None
    last = last_line_of_each(lines)
    items = [router_entry(entry, last.get(entry['address']), kind, built_in) for entry in entries]
    result = dict(changed=any(item['changed'] for item in items), routers=items, rc=rc, stdout=stdout,
                  stderr=stderr)
    if rows is not None:
        result['inventory'] = task_inventory(entries, rows)
    if form == SINGLE and items[0]['report'] is not None:
        item = items[0]
        result.update(code=item['code'] if item['code'] is not None else 0, message=item['message'],
                      report=item['report'])
        if item['plan'] is not None:
            result['plan'] = item['plan']
    if module._diff:
        result['diff'] = task_diff(items, kind, params['verify'] and params['restore_tftp_host'])
    if rc != 0 or any(item['failed'] for item in items):
        module.fail_json(msg=failure_message(form, kind, rc, items, lines, stdout, stderr), **result)
    module.exit_json(**result)


if __name__ == '__main__':
    main()

# -*- coding: utf-8 -*-
#
# The controller's side of zbfirmcast.router.zb_firmcast: a list of routers
# may hold plain addresses (routers: "{{ groups['site_a'] }}"), which become
# entries {address: ...} before the module runs, so that the module's
# parameters keep each entry's passwords no_log. Everything else is
# Ansible's normal way of running a module.

from __future__ import absolute_import, division, print_function
__metaclass__ = type

from ansible.module_utils.common.validation import check_type_list
from ansible.plugins.action import ActionBase
from ansible.utils.vars import merge_hash

from ansible_collections.zbfirmcast.router.plugins.module_utils.router_list import as_entries


class ActionModule(ActionBase):

    def run(self, tmp=None, task_vars=None):
        self._supports_check_mode = True
        self._supports_async = True

        result = super(ActionModule, self).run(tmp, task_vars)
        del tmp  # tmp no longer has any effect

        module_args = self._task.args.copy()
        if module_args.get('routers') is not None:
            try:
                module_args['routers'] = as_entries(check_type_list(module_args['routers']))
            except TypeError:
                pass  # not a list: the module's parameters say so

        wrap_async = self._task.async_val and not self._connection.has_native_async
        result = merge_hash(result, self._execute_module(module_args=module_args, task_vars=task_vars,
                                                         wrap_async=wrap_async))
        if not wrap_async:
            self._remove_tmp_path(self._connection._shell.tmpdir)
        return result

// The rollout report's table of routers, sortable and filterable in the
// page itself. Without this script the table is complete as written.
(function () {
  "use strict";
  var table = document.getElementById("routers-table");
  if (!table || !table.tBodies.length) return;
  var body = table.tBodies[0];
  var rows = Array.prototype.slice.call(body.rows);
  var filters = document.getElementById("routers-filters");
  var text = document.getElementById("filter-text");
  var shown = document.getElementById("routers-shown");
  var boxes = Array.prototype.slice.call(document.querySelectorAll("#routers-filters input[type=checkbox]"));

  function sortKey(cell) {
    var key = cell.getAttribute("data-sort");
    return key !== null ? key : cell.textContent.trim();
  }
  function compare(a, b) {
    var na = Number(a), nb = Number(b);
    if (a !== "" && b !== "" && !isNaN(na) && !isNaN(nb)) return na - nb;
    return a < b ? -1 : a > b ? 1 : 0;
  }

  // Each column's header becomes a button: Enter, Space or a click sorts by
  // it, ascending first, then the other way.
  var headers = Array.prototype.slice.call(table.tHead.rows[0].cells);
  headers.forEach(function (th, column) {
    var button = document.createElement("button");
    button.type = "button";
    while (th.firstChild) button.appendChild(th.firstChild);
    th.appendChild(button);
    button.addEventListener("click", function () {
      var ascending = th.getAttribute("aria-sort") !== "ascending";
      headers.forEach(function (other) { other.removeAttribute("aria-sort"); });
      th.setAttribute("aria-sort", ascending ? "ascending" : "descending");
      var order = rows.slice().sort(function (ra, rb) {
        var c = compare(sortKey(ra.cells[column]), sortKey(rb.cells[column]));
        return ascending ? c : -c;
      });
      order.forEach(function (row) { body.appendChild(row); });
    });
  });

  // The text box matches any cell; the boxes keep the results ticked.
  function filter() {
    var needle = text.value.trim().toLowerCase();
    var results = {};
    boxes.forEach(function (box) { results[box.value] = box.checked; });
    var count = 0;
    rows.forEach(function (row) {
      var visible = results[row.getAttribute("data-result")] !== false &&
                    (needle === "" || row.textContent.toLowerCase().indexOf(needle) >= 0);
      row.hidden = !visible;
      if (visible) count++;
    });
    shown.textContent = shown.getAttribute("data-template")
        .replace("%1", String(count)).replace("%2", String(rows.length));
  }
  text.addEventListener("input", filter);
  boxes.forEach(function (box) { box.addEventListener("change", filter); });
  filters.hidden = false;
  filter();

  // On paper every folded part is open.
  window.addEventListener("beforeprint", function () {
    Array.prototype.forEach.call(document.querySelectorAll("details"), function (d) { d.open = true; });
  });
})();

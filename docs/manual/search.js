// Offline search over the index the build writes (search-index.js): every word typed must
// occur in a section; sections whose heading holds the words come first.
(function () {
  var box = document.getElementById("search-box");
  var list = document.getElementById("search-results");
  var index = window.TESSARO_SEARCH || [];
  if (!box || !list) return;
  function words(text) {
    return text.toLowerCase().split(/\s+/).filter(function (w) { return w.length > 0; });
  }
  function score(entry, terms) {
    var heading = entry.h.toLowerCase(), body = entry.t.toLowerCase(), page = entry.p.toLowerCase();
    var total = 0;
    for (var i = 0; i < terms.length; i++) {
      var t = terms[i];
      if (heading.indexOf(t) >= 0) total += 10;
      else if (page.indexOf(t) >= 0) total += 5;
      else if (body.indexOf(t) >= 0) total += 1;
      else return 0;
    }
    return total;
  }
  function snippet(entry, terms) {
    var body = entry.t, lower = body.toLowerCase(), at = lower.indexOf(terms[0]);
    if (at < 0) return body.slice(0, 110);
    var start = Math.max(0, at - 40);
    return (start > 0 ? "…" : "") + body.slice(start, start + 120) + "…";
  }
  function show() {
    var terms = words(box.value);
    list.textContent = "";
    if (terms.length === 0) return;
    var hits = [];
    for (var i = 0; i < index.length; i++) {
      var s = score(index[i], terms);
      if (s > 0) hits.push([s, i]);
    }
    hits.sort(function (a, b) { return b[0] - a[0] || a[1] - b[1]; });
    if (hits.length === 0) {
      var none = document.createElement("li");
      none.textContent = "Nothing found.";
      none.style.padding = "0.4rem 0.6rem";
      list.appendChild(none);
      return;
    }
    hits.slice(0, 12).forEach(function (hit) {
      var entry = index[hit[1]];
      var item = document.createElement("li");
      var link = document.createElement("a");
      link.href = entry.u;
      link.textContent = entry.h === entry.p ? entry.p : entry.p + ": " + entry.h;
      var where = document.createElement("span");
      where.className = "where";
      where.textContent = snippet(entry, terms);
      link.appendChild(where);
      item.appendChild(link);
      list.appendChild(item);
    });
  }
  box.addEventListener("input", show);
  box.addEventListener("keydown", function (e) {
    if (e.key === "Escape") { box.value = ""; show(); }
    if (e.key === "Enter") {
      var first = list.querySelector("a");
      if (first) window.location.href = first.href;
    }
  });
  var query = /[?&]q=([^&]*)/.exec(window.location.search);
  if (query) { box.value = decodeURIComponent(query[1].replace(/\+/g, " ")); show(); }
})();

// The lineage browser. One page, two ways to get its data:
//  - live: served by `lyrcorr serve`, it asks the JSON API under api/ (relative URLs);
//  - static: written by `lyrcorr export --format html`, it reads the subgraph embedded in the
//    #lyr-data element and answers the same questions from it, without any network.
// Names and property values are arbitrary text: they only ever reach the document through
// textContent, attribute setters and graph labels, never as markup.
(function () {
  'use strict';

  // ---------------------------------------------------------------- small helpers

  function $(id) { return document.getElementById(id); }

  function el(tag, className, text) {
    var node = document.createElement(tag);
    if (className) node.className = className;
    if (text !== undefined && text !== null) node.textContent = String(text);
    return node;
  }

  function clear(node) {
    while (node.firstChild) node.removeChild(node.firstChild);
  }

  function ApiError(status, message) {
    this.status = status;
    this.message = message;
  }
  ApiError.prototype.toString = function () { return this.message; };

  function errorText(error) {
    if (error instanceof ApiError) return error.message;
    if (error && error.message) return error.message;
    return String(error);
  }

  // The last name of an absolute name, and the container part before it ("/a/b/c" -> "c",
  // "/a/b/").
  function splitName(name) {
    var cut = name.lastIndexOf('/');
    if (cut < 0) return { container: '', leaf: name };
    return { container: name.slice(0, cut + 1), leaf: name.slice(cut + 1) };
  }

  function stageOf(name) {
    var m = /^\/([^/]*)\//.exec(name);
    return m ? m[1] : '';
  }

  // Control characters and lone surrogates as visible escapes: XML cannot hold them, and a
  // label shows them better that way.
  function visible(text) {
    return String(text).replace(/[\u0000-\u0008\u000b\u000c\u000e-\u001f\u007f\ufffe\uffff]|[\ud800-\udbff](?![\udc00-\udfff])|(?:[^\ud800-\udbff]|^)[\udc00-\udfff]/g,
      function (c) {
        var out = '';
        for (var i = 0; i < c.length; ++i) {
          var code = c.charCodeAt(i);
          if (code >= 0xd800 && code <= 0xdfff) out += '\ufffd';
          else if (code < 0x20 || code === 0x7f || code >= 0xfffe) out += '\\x' + (code < 0x100 ? ('0' + code.toString(16)).slice(-2) : code.toString(16));
          else out += c.charAt(i);
        }
        return out;
      });
  }

  // ---------------------------------------------------------------- name patterns

  // A typed text becomes a pattern matching items whose name holds it; a text starting with
  // "/" is a pattern already.
  function escapePattern(text) {
    return text.replace(/[*?[\]\\]/g, '\\$&');
  }

  function searchPattern(text) {
    var t = text.trim();
    if (t.charAt(0) === '/') return t;
    return '/**/*' + escapePattern(t) + '*';
  }

  function escapeRegExp(ch) {
    return /[\^$\\.*+?()[\]{}|/]/.test(ch) ? '\\' + ch : ch;
  }

  // The wildcard patterns of `lyrcorr find` as a regular expression: * within one name, **
  // across names ("/**/" also matches a single "/"), ? one character, [...] a class (never
  // "/"), \c the character c.
  function compilePattern(pattern) {
    var chars = Array.from(pattern);
    var re = '^';
    var i = 0;
    while (i < chars.length) {
      var c = chars[i];
      if (c === '\\') {
        if (i + 1 < chars.length) { re += escapeRegExp(chars[i + 1]); i += 2; }
        else { re += '\\\\'; i += 1; }
      } else if (c === '/' && chars[i + 1] === '*' && chars[i + 2] === '*' && chars[i + 3] === '/') {
        re += '/(?:.*/)?';
        i += 4;
      } else if (c === '*' && chars[i + 1] === '*') {
        re += '.*';
        i += 2;
      } else if (c === '*') {
        re += '[^/]*';
        i += 1;
      } else if (c === '?') {
        re += '[^/]';
        i += 1;
      } else if (c === '[') {
        var j = i + 1;
        var negate = false;
        if (chars[j] === '!' || chars[j] === '^') { negate = true; ++j; }
        var first = j;
        if (chars[j] === ']') ++j;
        while (j < chars.length && chars[j] !== ']') ++j;
        if (j >= chars.length) { re += '\\['; i += 1; continue; }
        var body = '';
        for (var k = first; k < j; ++k) {
          var m = chars[k];
          if (m === '-' && k > first && k + 1 < j) body += '-';
          else body += /[\\\]\[^\-]/.test(m) ? '\\' + m : m;
        }
        re += negate ? '[^/' + body + ']' : '(?!/)[' + body + ']';
        i = j + 1;
      } else {
        re += escapeRegExp(c);
        i += 1;
      }
    }
    return new RegExp(re + '$', 'u');
  }

  // ---------------------------------------------------------------- data sources

  function query(params) {
    return Object.keys(params).map(function (key) {
      return encodeURIComponent(key) + '=' + encodeURIComponent(String(params[key]));
    }).join('&');
  }

  // The server's JSON API, relative to the page.
  function LiveSource() {}
  LiveSource.prototype.mode = 'live';
  LiveSource.prototype.get = function (path, params) {
    return fetch('api/' + path + '?' + query(params), { headers: { Accept: 'application/json' } })
      .then(function (response) {
        return response.json().catch(function () { return null; }).then(function (body) {
          if (!response.ok) {
            throw new ApiError(response.status,
              (body && typeof body.error === 'string') ? body.error : 'HTTP ' + response.status);
          }
          return body;
        });
      }, function (error) {
        throw new ApiError(0, 'The server cannot be reached (' + errorText(error) + ')');
      });
  };
  LiveSource.prototype.search = function (text, limit) {
    return this.get('search', { q: searchPattern(text), limit: limit });
  };
  LiveSource.prototype.item = function (name) {
    return this.get('item', { name: name });
  };
  LiveSource.prototype.lineage = function (name, direction, depth, maxNodes) {
    return this.get('lineage', { name: name, direction: direction, depth: depth, max_nodes: maxNodes });
  };
  LiveSource.prototype.tree = function (container, offset, limit) {
    return this.get('tree', { container: container, offset: offset, limit: limit });
  };
  LiveSource.prototype.has = function () { return true; };

  // The subgraph embedded by an export: the same questions answered from it alone.
  function StaticSource(doc) {
    var self = this;
    this.doc = doc;
    this.items = (doc && doc.items && typeof doc.items === 'object') ? doc.items : {};
    this.start = doc && typeof doc.start === 'string' ? doc.start : null;
    var names = new Set(Object.keys(this.items));
    var lineage = (doc && doc.lineage) || { nodes: [], edges: [] };
    (lineage.nodes || []).forEach(function (node) { names.add(node.name); });
    if (this.start) names.add(this.start);
    this.names = Array.from(names).sort();
    this.nameSet = names;
    this.up = new Map();
    this.down = new Map();
    this.edgeKeys = new Set();
    this.maxHops = 0;
    (lineage.nodes || []).forEach(function (node) {
      if (typeof node.hops === 'number' && node.hops > self.maxHops) self.maxHops = node.hops;
    });
    (lineage.edges || []).forEach(function (edge) { self.addEdge(edge.from, edge.to, edge.kind); });
    // The item answers know every neighbour; those inside the subgraph are edges too.
    Object.keys(this.items).forEach(function (name) {
      var item = self.items[name] || {};
      var upKind = (item.incoming && item.incoming.length) ? 'explicit' : 'implicit';
      var downKind = (item.outgoing && item.outgoing.length) ? 'explicit' : 'implicit';
      (item.up || []).forEach(function (source) { self.addEdge(source, name, upKind); });
      (item.down || []).forEach(function (derived) { self.addEdge(name, derived, downKind); });
    });
  }
  StaticSource.prototype.mode = 'static';
  StaticSource.prototype.addEdge = function (from, to, kind) {
    if (!this.nameSet.has(from) || !this.nameSet.has(to) || from === to) return;
    var key = from + '\u0000' + to;
    if (this.edgeKeys.has(key)) return;
    this.edgeKeys.add(key);
    kind = kind === 'implicit' ? 'implicit' : 'explicit';
    if (!this.down.has(from)) this.down.set(from, []);
    if (!this.up.has(to)) this.up.set(to, []);
    this.down.get(from).push({ name: to, kind: kind });
    this.up.get(to).push({ name: from, kind: kind });
  };
  StaticSource.prototype.has = function (name) { return this.nameSet.has(name); };
  StaticSource.prototype.search = function (text, limit) {
    var pattern = searchPattern(text);
    var found = [];
    var truncated = false;
    var matcher;
    try {
      matcher = compilePattern(pattern);
    } catch (e) {
      return Promise.reject(new ApiError(400, 'bad pattern ' + pattern));
    }
    for (var i = 0; i < this.names.length; ++i) {
      if (!matcher.test(this.names[i])) continue;
      if (found.length >= limit) { truncated = true; break; }
      found.push(this.names[i]);
    }
    return Promise.resolve({ pattern: pattern, items: found, truncated: truncated });
  };
  // One level of the container tree, from the names the file holds.
  StaticSource.prototype.tree = function (container, offset, limit) {
    var containers = new Set();
    var items = [];
    this.names.forEach(function (name) {
      if (name.slice(0, container.length) !== container) return;
      var rest = name.slice(container.length);
      var cut = rest.indexOf('/');
      if (cut < 0) items.push(name);
      else containers.add(container + rest.slice(0, cut + 1));
    });
    return Promise.resolve({ container: container, containers: Array.from(containers).sort(),
      items: items.slice(offset, offset + limit), item_count: items.length,
      truncated: offset + limit < items.length });
  };
  StaticSource.prototype.item = function (name) {
    var item = this.items[name];
    if (!item) return Promise.reject(new ApiError(404, 'no item ' + name + ' in this file'));
    return Promise.resolve(item);
  };
  // The breadth-first walk of the lineage query over the embedded subgraph: upstream items go
  // further upstream only, downstream items further downstream only.
  StaticSource.prototype.lineage = function (start, direction, depth, maxNodes) {
    if (!this.nameSet.has(start)) {
      return Promise.reject(new ApiError(404, 'no item ' + start + ' in this file'));
    }
    var limit = depth === 'unlimited' ? Infinity : Number(depth);
    var nodes = [{ name: start, hops: 0, direction: 'start' }];
    var seen = new Map([[start, nodes[0]]]);
    var edges = [];
    var edgeSeen = new Set();
    var expanded = new Set();
    var truncated = false;
    var queue = [{ name: start, way: 'start' }];
    var self = this;
    outer:
    while (queue.length) {
      var current = queue.shift();
      var hops = seen.get(current.name).hops;
      var ways = current.way !== 'start' ? [current.way]
        : (direction === 'both' ? ['up', 'down'] : [direction]);
      for (var w = 0; w < ways.length; ++w) {
        var way = ways[w];
        var neighbours = (way === 'up' ? self.up : self.down).get(current.name) || [];
        for (var n = 0; n < neighbours.length; ++n) {
          var other = neighbours[n].name;
          if (hops >= limit) { truncated = true; continue; }
          if (!seen.has(other)) {
            if (nodes.length >= maxNodes) { truncated = true; break outer; }
            var node = { name: other, hops: hops + 1, direction: way };
            nodes.push(node);
            seen.set(other, node);
          }
          if (!expanded.has(way + '\u0000' + other)) {
            expanded.add(way + '\u0000' + other);
            queue.push({ name: other, way: way });
          }
          var from = way === 'up' ? other : current.name;
          var to = way === 'up' ? current.name : other;
          var key = from + '\u0000' + to;
          if (!edgeSeen.has(key)) {
            edgeSeen.add(key);
            edges.push({ from: from, to: to, kind: neighbours[n].kind });
          }
        }
      }
    }
    return Promise.resolve({ start: start, nodes: nodes, edges: edges, truncated: truncated });
  };

  // ---------------------------------------------------------------- page state

  var dataElement = $('lyr-data');
  var embedded = null;
  var embeddedError = null;
  try {
    embedded = JSON.parse(dataElement ? dataElement.textContent : 'null');
  } catch (e) {
    embeddedError = 'The embedded lineage data cannot be read: ' + errorText(e);
  }
  var source = embedded ? new StaticSource(embedded) : new LiveSource();

  var state = {
    start: null,        // the item the graph starts at (kept in the URL)
    selected: null,     // the item shown in the side panel
    direction: 'both',
    depth: '1',
    budget: 500,
    generation: 0,      // answers to an older question are dropped
    detailsGeneration: 0,
    pending: 0
  };
  // An export opens on the whole subgraph it holds; the server on one hop each way.
  var defaultDepth = source.mode === 'static' ? String(Math.max(1, source.maxHops)) : '1';
  state.depth = defaultDepth;

  function setBusy(delta) {
    state.pending += delta;
    document.body.setAttribute('data-busy', state.pending > 0 ? '1' : '0');
  }

  function track(promise) {
    setBusy(1);
    return promise.then(function (value) { setBusy(-1); return value; },
      function (error) { setBusy(-1); throw error; });
  }

  var statusTimer = null;
  function setStatus(text, kind) {
    var status = $('status');
    clearTimeout(statusTimer);
    // A note goes by itself; a budget reached or an error stays until the next question.
    if (text && kind === 'info') statusTimer = setTimeout(function () { setStatus(''); }, 6000);
    if (!text) {
      status.hidden = true;
      status.textContent = '';
      status.className = '';
      return;
    }
    status.hidden = false;
    status.className = kind || '';
    status.textContent = text;
  }

  // ---------------------------------------------------------------- the graph

  var palette = ['#dce9fb', '#dff3e4', '#fde8d7', '#efe1f7', '#fff4c4', '#d9f2f2', '#f9dde6',
    '#e5e9ef', '#e6f0cf', '#f3e3d3'];
  var stageColours = new Map();
  function colourOf(stage) {
    if (!stageColours.has(stage)) stageColours.set(stage, palette[stageColours.size % palette.length]);
    return stageColours.get(stage);
  }

  var labelFont = '11px "DejaVu Sans", "Segoe UI", Roboto, sans-serif';
  var smallFont = labelFont;
  var measureContext = document.createElement('canvas').getContext('2d');
  function textWidth(text, font) {
    measureContext.font = font;
    return measureContext.measureText(text).width;
  }

  function shorten(text, max) {
    var chars = Array.from(text);
    return chars.length <= max ? text : '\u2026' + chars.slice(chars.length - max + 1).join('');
  }

  function nodeData(name) {
    var parts = splitName(name);
    var leaf = visible(shorten(parts.leaf || name, 40));
    var where = visible(shorten(parts.container, 32));
    var width = Math.max(textWidth(leaf, labelFont), textWidth(where, smallFont)) + 22;
    return {
      id: name,
      label: leaf + '\n' + where,
      leaf: leaf,
      where: where,
      stage: stageOf(name),
      colour: colourOf(stageOf(name)),
      w: Math.max(60, Math.ceil(width)),
      h: 38
    };
  }

  var cy = null;
  function makeGraph() {
    cy = cytoscape({
      container: $('graph'),
      elements: [],
      minZoom: 0.05,
      maxZoom: 2.5,
      boxSelectionEnabled: false,
      autounselectify: false,
      style: [
        { selector: 'node', style: {
          'shape': 'round-rectangle',
          'width': 'data(w)',
          'height': 'data(h)',
          'background-color': 'data(colour)',
          'border-width': 1,
          'border-color': '#6f7f99',
          'label': 'data(label)',
          'text-wrap': 'wrap',
          'text-valign': 'center',
          'text-halign': 'center',
          'font-size': 11,
          'font-family': '"DejaVu Sans", "Segoe UI", Roboto, sans-serif',
          'color': '#1d2330',
          'line-height': 1.25,
          // Labels too small to read are not drawn (thousands of them cost seconds).
          'min-zoomed-font-size': 5
        } },
        { selector: 'node[?start]', style: { 'border-width': 3, 'border-color': '#f0a020' } },
        { selector: 'node:selected', style: {
          'overlay-color': '#1f58b5', 'overlay-opacity': 0.14, 'overlay-padding': 5 } },
        { selector: 'edge', style: {
          'width': 1.6,
          'line-color': '#6f7f99',
          'target-arrow-color': '#6f7f99',
          'target-arrow-shape': 'triangle',
          'arrow-scale': 0.9,
          'curve-style': 'bezier'
        } },
        { selector: 'edge[kind = "implicit"]', style: {
          'line-style': 'dashed',
          'line-dash-pattern': [6, 4],
          'line-color': '#9aa7bb',
          'target-arrow-color': '#9aa7bb'
        } }
      ]
    });
    cy.on('tap', 'node', function (event) {
      var name = event.target.id();
      showDetails(name);
      expand(name);
    });
  }

  function edgeId(edge) {
    return 'e\u0000' + edge.from + '\u0000' + edge.to + '\u0000' + edge.kind;
  }

  // Adds the nodes and edges of a lineage answer that the graph does not hold yet; returns how
  // many nodes were added.
  function addToGraph(graph) {
    var added = [];
    (graph.nodes || []).forEach(function (node) {
      if (cy.getElementById(node.name).nonempty()) return;
      added.push({ group: 'nodes', data: nodeData(node.name) });
    });
    var newNodes = added.length;
    (graph.edges || []).forEach(function (edge) {
      var id = edgeId(edge);
      if (cy.getElementById(id).nonempty()) return;
      added.push({ group: 'edges', data: { id: id, source: edge.from, target: edge.to,
        kind: edge.kind === 'implicit' ? 'implicit' : 'explicit' } });
    });
    if (added.length) cy.add(added);
    return newNodes;
  }

  // Past this many nodes the graph is laid out in columns by a linear-time pass instead of
  // dagre, whose crossing reduction takes seconds per thousand nodes.
  // (A page may lower it by setting window.lyrDagreLimit before this script runs.)
  var DAGRE_LIMIT = typeof window.lyrDagreLimit === 'number' ? window.lyrDagreLimit : 800;

  function layout() {
    if (cy.nodes().length > DAGRE_LIMIT) {
      columnLayout();
    } else {
      cy.layout({ name: 'dagre', rankDir: 'LR', nodeSep: 14, rankSep: 60, edgeSep: 10,
        fit: true, padding: 30, animate: false }).run();
    }
    // A small graph is not blown up past a readable size.
    if (cy.zoom() > 1.3) {
      cy.zoom(1.3);
      cy.center();
    }
    updateCounts();
  }

  // Columns left to right: each node one column right of its furthest source (a node on a cycle
  // goes after the columns of the others); in a column, nodes near the average row of their
  // sources, then by name.
  function columnLayout() {
    var nodes = cy.nodes();
    var rank = new Map();
    var inDegree = new Map();
    var row = new Map();
    nodes.forEach(function (node) { inDegree.set(node.id(), 0); });
    cy.edges().forEach(function (edge) {
      inDegree.set(edge.target().id(), inDegree.get(edge.target().id()) + 1);
    });
    var ready = [];
    nodes.forEach(function (node) {
      if (inDegree.get(node.id()) === 0) { ready.push(node); rank.set(node.id(), 0); }
    });
    var maxRank = 0;
    for (var i = 0; i < ready.length; ++i) {
      var node = ready[i];
      var r = rank.get(node.id());
      node.outgoers('edge').forEach(function (edge) {
        var target = edge.target().id();
        rank.set(target, Math.max(rank.has(target) ? rank.get(target) : 0, r + 1));
        maxRank = Math.max(maxRank, r + 1);
        inDegree.set(target, inDegree.get(target) - 1);
        if (inDegree.get(target) === 0) ready.push(edge.target());
      });
    }
    // What no pass reached sits on a cycle.
    nodes.forEach(function (node) {
      if (inDegree.get(node.id()) > 0) rank.set(node.id(), maxRank + 1);
    });
    var columns = [];
    nodes.forEach(function (node) {
      var r = rank.get(node.id());
      (columns[r] = columns[r] || []).push(node);
    });
    var positions = {};
    var x = 0;
    columns.forEach(function (column) {
      if (!column) return;
      var weight = new Map();
      column.forEach(function (node) {
        var rows = node.incomers('node').map(function (source) { return row.get(source.id()); })
          .filter(function (value) { return value !== undefined; });
        weight.set(node.id(), rows.length ? rows.reduce(function (a, b) { return a + b; }, 0) / rows.length : Infinity);
      });
      column.sort(function (a, b) {
        var wa = weight.get(a.id());
        var wb = weight.get(b.id());
        if (wa !== wb) return wa < wb ? -1 : 1;
        return a.id() < b.id() ? -1 : (a.id() > b.id() ? 1 : 0);
      });
      var width = 0;
      column.forEach(function (node) { width = Math.max(width, node.data('w')); });
      column.forEach(function (node, index) {
        row.set(node.id(), index - column.length / 2);
        positions[node.id()] = { x: x + width / 2, y: (index - column.length / 2) * (node.data('h') + 12) };
      });
      x += width + 60;
    });
    placeAndFit(positions);
  }

  // Moves the nodes in one batch and fits the view to their boxes (cheaper than a preset layout
  // with fit, which measures every label).
  function placeAndFit(positions) {
    var x1 = Infinity, y1 = Infinity, x2 = -Infinity, y2 = -Infinity;
    cy.batch(function () {
      cy.nodes().forEach(function (node) {
        var p = positions[node.id()];
        node.position(p);
        x1 = Math.min(x1, p.x - node.data('w') / 2);
        x2 = Math.max(x2, p.x + node.data('w') / 2);
        y1 = Math.min(y1, p.y - node.data('h') / 2);
        y2 = Math.max(y2, p.y + node.data('h') / 2);
      });
    });
    var padding = 30;
    var zoom = Math.min((cy.width() - 2 * padding) / Math.max(1, x2 - x1),
      (cy.height() - 2 * padding) / Math.max(1, y2 - y1));
    zoom = Math.max(cy.minZoom(), Math.min(cy.maxZoom(), zoom));
    cy.viewport({ zoom: zoom, pan: { x: (cy.width() - zoom * (x1 + x2)) / 2, y: (cy.height() - zoom * (y1 + y2)) / 2 } });
  }

  function updateCounts() {
    var n = cy.nodes().length;
    var e = cy.edges().length;
    $('counts').textContent = n + (n === 1 ? ' node, ' : ' nodes, ') + e + (e === 1 ? ' edge' : ' edges');
    $('empty-hint').hidden = n > 0;
  }

  function markStart(name) {
    cy.batch(function () {
      cy.nodes().forEach(function (node) {
        if (Boolean(node.data('start')) !== (node.id() === name)) node.data('start', node.id() === name);
      });
    });
  }

  function budgetText(count) {
    return 'Node budget reached: the view holds ' + count + ' nodes and more lineage was left out. ' +
      'Raise the node budget or lower the depth to see the rest.';
  }

  function reportTruncation(graph, asked, what) {
    var count = (graph.nodes || []).length;
    if (graph.truncated && count >= asked) {
      setStatus(budgetText(cy.nodes().length), 'budget');
    } else if (graph.truncated) {
      setStatus(what, 'info');
    } else {
      setStatus('');
    }
  }

  // Starts the graph afresh at `name`.
  function load(name) {
    var generation = ++state.generation;
    state.start = name;
    setStatus('');
    return track(source.lineage(name, state.direction, state.depth, state.budget)).then(function (graph) {
      if (generation !== state.generation) return;
      cy.elements().remove();
      addToGraph(graph);
      markStart(name);
      layout();
      cy.nodes().unselect();
      cy.getElementById(name).select();
      reportTruncation(graph, state.budget,
        'More lineage lies beyond depth ' + state.depth + ': click a node to add its neighbours.');
      document.title = splitName(name).leaf + ' \u2014 lyrcorr lineage';
      return showDetails(name);
    }, function (error) {
      if (generation !== state.generation) return;
      cy.elements().remove();
      updateCounts();
      setStatus(errorText(error), 'error');
      clearDetails();
    });
  }

  // Adds the neighbours of `name` (one hop each way) to the graph.
  function expand(name) {
    var count = cy.nodes().length;
    if (count >= state.budget) {
      setStatus(budgetText(count), 'budget');
      return Promise.resolve();
    }
    var generation = state.generation;
    var room = Math.min(10000, state.budget - count + 1);
    return track(source.lineage(name, 'both', 1, room)).then(function (graph) {
      if (generation !== state.generation) return;
      var added = addToGraph(graph);
      markStart(state.start);
      if (added) layout();
      else updateCounts();
      if (graph.truncated && (graph.nodes || []).length >= room) {
        setStatus(budgetText(cy.nodes().length), 'budget');
      } else if (!added) {
        setStatus('All neighbours of ' + visible(name) + ' are shown' +
          (source.mode === 'static' ? ' (this file holds no more of its lineage).' : '.'), 'info');
      } else {
        setStatus('');
      }
    }, function (error) {
      if (generation !== state.generation) return;
      setStatus(errorText(error), 'error');
    });
  }

  // ---------------------------------------------------------------- the side panel

  function clearDetails() {
    state.selected = null;
    showBrowse(browseState.container, false);
  }

  // The container tree, one level at a time.
  var browseState = { container: '/', offset: 0, generation: 0 };

  function parentOf(container) {
    if (container === '/') return '/';
    return container.slice(0, container.lastIndexOf('/', container.length - 2) + 1) || '/';
  }

  function showBrowse(container, withBack) {
    $('details').hidden = true;
    $('browse').hidden = false;
    $('browse-back-row').hidden = !withBack;
    browseState.container = container;
    browseState.offset = 0;
    browseState.withBack = withBack;
    clear($('browse-list'));
    $('browse-where').textContent = container;
    $('browse-up').hidden = container === '/';
    return loadBrowsePage();
  }

  function loadBrowsePage() {
    var generation = ++browseState.generation;
    var list = $('browse-list');
    return track(source.tree(browseState.container, browseState.offset, 200)).then(function (answer) {
      if (generation !== browseState.generation) return;
      if (browseState.offset === 0) {
        (answer.containers || []).forEach(function (container) {
          var link = el('a', 'browse-container', container);
          link.href = '#';
          link.addEventListener('click', function (event) {
            event.preventDefault();
            showBrowse(container, browseState.withBack);
          });
          var li = el('li');
          li.appendChild(link);
          list.appendChild(li);
        });
      }
      (answer.items || []).forEach(function (name) {
        var li = el('li');
        li.appendChild(itemLink(name));
        list.appendChild(li);
      });
      browseState.offset += (answer.items || []).length;
      $('browse-more').hidden = !answer.truncated;
      if (!list.firstChild) list.appendChild(el('li', 'note', 'empty'));
    }, function (error) {
      if (generation !== browseState.generation) return;
      setStatus(errorText(error), 'error');
    });
  }

  function itemLink(name) {
    if (!source.has(name)) {
      var span = el('span', 'outside', name);
      span.title = 'Not in this file';
      return span;
    }
    var link = el('a', null, name);
    link.href = '#' + hashFor(name);
    return link;
  }

  function fillNameList(list, counter, names, truncatedFlag) {
    clear(list);
    names = names || [];
    counter.textContent = '(' + names.length + (truncatedFlag ? '+' : '') + ')';
    if (!names.length) {
      list.appendChild(el('li', 'note', 'none'));
      return;
    }
    names.forEach(function (name) {
      var li = el('li');
      li.appendChild(itemLink(name));
      list.appendChild(li);
    });
    if (truncatedFlag) list.appendChild(el('li', 'note', 'more not listed'));
  }

  function propertyLines(properties) {
    return Object.keys(properties || {}).map(function (key) {
      return key + ' = ' + (typeof properties[key] === 'string' ? JSON.stringify(properties[key]) : properties[key]);
    });
  }

  function explicitBlock(label, relationship) {
    var box = el('div', 'rel');
    box.appendChild(el('div', 'rel-kind', label));
    var sources = el('div', 'rel-text');
    sources.appendChild(el('span', 'key', 'sources: '));
    (relationship.sources || []).forEach(function (name, i) {
      if (i) sources.appendChild(document.createTextNode(', '));
      sources.appendChild(itemLink(name));
    });
    box.appendChild(sources);
    var derived = el('div', 'rel-text');
    derived.appendChild(el('span', 'key', 'derived: '));
    (relationship.derived || []).forEach(function (name, i) {
      if (i) derived.appendChild(document.createTextNode(', '));
      derived.appendChild(itemLink(name));
    });
    box.appendChild(derived);
    propertyLines(relationship.properties).forEach(function (line) {
      box.appendChild(el('div', 'rel-text', line));
    });
    return box;
  }

  function implicitBlock(label, relationship) {
    var box = el('div', 'rel');
    box.appendChild(el('div', 'rel-kind', label));
    box.appendChild(el('div', 'rel-text', relationship.source + ' \u2192 ' + relationship.destination +
      ' (' + relationship.direction + (relationship.create ? ', create' : '') + ')'));
    if (relationship.pattern !== null && relationship.pattern !== undefined) {
      box.appendChild(el('div', 'rel-text', 'rewrite ' + relationship.pattern + ' \u2192 ' + relationship.format));
    }
    propertyLines(relationship.properties).forEach(function (line) {
      box.appendChild(el('div', 'rel-text', line));
    });
    return box;
  }

  function showDetails(name) {
    var generation = ++state.detailsGeneration;
    state.selected = name;
    return track(source.item(name)).then(function (item) {
      if (generation !== state.detailsGeneration) return;
      renderDetails(item);
    }, function (error) {
      if (generation !== state.detailsGeneration) return;
      clearDetails();
      setStatus(errorText(error), 'error');
    });
  }

  function renderDetails(item) {
    $('browse').hidden = true;
    $('details').hidden = false;
    $('item-name').textContent = item.name;
    var container = $('item-container');
    container.textContent = item.container || '';
    container.setAttribute('data-container', item.container || '');

    var body = $('properties').tBodies[0];
    clear(body);
    var keys = Object.keys(item.properties || {});
    if (!keys.length) {
      var none = el('tr');
      none.appendChild(el('td', 'none', 'none'));
      body.appendChild(none);
    }
    keys.forEach(function (key) {
      var row = el('tr');
      row.appendChild(el('td', 'prop-name', key));
      row.appendChild(el('td', 'prop-value', item.properties[key]));
      body.appendChild(row);
    });

    fillNameList($('up-list'), $('up-count'), item.up, item.up_truncated);
    fillNameList($('down-list'), $('down-count'), item.down, item.down_truncated);

    var rels = $('relationships');
    clear(rels);
    (item.incoming || []).forEach(function (r) { rels.appendChild(explicitBlock('incoming (explicit)', r)); });
    (item.outgoing || []).forEach(function (r) { rels.appendChild(explicitBlock('outgoing (explicit)', r)); });
    (item.upstream_via || []).forEach(function (r) { rels.appendChild(implicitBlock('upstream via (implicit)', r)); });
    (item.downstream_via || []).forEach(function (r) { rels.appendChild(implicitBlock('downstream via (implicit)', r)); });
    if (!rels.firstChild) rels.appendChild(el('div', 'note', 'none'));
  }

  // ---------------------------------------------------------------- the URL

  function hashFor(name) {
    var parts = ['item=' + encodeURIComponent(name)];
    if (state.depth !== defaultDepth) parts.push('depth=' + encodeURIComponent(state.depth));
    if (state.direction !== 'both') parts.push('dir=' + encodeURIComponent(state.direction));
    if (state.budget !== 500) parts.push('budget=' + state.budget);
    return parts.join('&');
  }

  function readHash() {
    var result = {};
    location.hash.replace(/^#/, '').split('&').forEach(function (part) {
      if (!part) return;
      var cut = part.indexOf('=');
      var key = cut < 0 ? part : part.slice(0, cut);
      var value = cut < 0 ? '' : part.slice(cut + 1);
      try {
        result[key] = decodeURIComponent(value);
      } catch (e) {
        result[key] = value;
      }
    });
    return result;
  }

  function setSelect(select, value) {
    var found = Array.prototype.some.call(select.options, function (o) { return o.value === value; });
    if (!found) {
      var option = el('option', null, value);
      option.value = value;
      select.appendChild(option);
    }
    select.value = value;
  }

  var applied = null;
  function applyHash() {
    var params = readHash();
    state.depth = defaultDepth;
    state.direction = 'both';
    state.budget = 500;
    if (params.depth && (/^[0-9]+$/.test(params.depth) && Number(params.depth) >= 1 || params.depth === 'unlimited')) {
      state.depth = params.depth;
    }
    if (params.dir === 'up' || params.dir === 'down' || params.dir === 'both') state.direction = params.dir;
    if (params.budget && /^[0-9]+$/.test(params.budget)) {
      state.budget = Math.max(1, Math.min(10000, Number(params.budget)));
    }
    setSelect($('depth'), state.depth);
    setSelect($('direction'), state.direction);
    setSelect($('budget'), String(state.budget));
    var name = params.item || null;
    if (!name && source.mode === 'static') name = source.start;
    var key = [name, state.depth, state.direction, state.budget].join('\u0000');
    if (key === applied) return;
    applied = key;
    if (name) {
      load(name);
    } else {
      clearDetails();
      $('search').focus();
    }
  }

  function navigate(name) {
    var hash = '#' + hashFor(name);
    if (location.hash === hash) {
      applied = null;
      applyHash();
    } else {
      location.hash = hash;
    }
  }

  // ---------------------------------------------------------------- search with suggestions

  var searchState = { timer: null, sequence: 0, active: -1, names: [] };

  function hideSuggestions() {
    $('suggestions').hidden = true;
    searchState.active = -1;
  }

  function renderSuggestions(answer) {
    var list = $('suggestions');
    clear(list);
    searchState.names = answer.items || [];
    searchState.active = -1;
    searchState.names.forEach(function (name, index) {
      var li = el('li', null, name);
      li.setAttribute('role', 'option');
      li.title = name;
      li.addEventListener('mousedown', function (event) {
        event.preventDefault();
        choose(index);
      });
      list.appendChild(li);
    });
    if (!searchState.names.length) {
      list.appendChild(el('li', 'note', 'No item matches ' + answer.pattern));
    } else if (answer.truncated) {
      list.appendChild(el('li', 'note', 'More items match: type more to narrow the search.'));
    }
    list.hidden = false;
  }

  function runSearch() {
    var text = $('search').value;
    if (!text.trim()) {
      hideSuggestions();
      return Promise.resolve();
    }
    var sequence = ++searchState.sequence;
    return track(source.search(text, 20)).then(function (answer) {
      if (sequence !== searchState.sequence) return;
      renderSuggestions(answer);
    }, function (error) {
      if (sequence !== searchState.sequence) return;
      var list = $('suggestions');
      clear(list);
      list.appendChild(el('li', 'note', errorText(error)));
      list.hidden = false;
    });
  }

  function highlight(index) {
    var items = $('suggestions').querySelectorAll('li[role=option]');
    if (!items.length) return;
    searchState.active = (index + items.length) % items.length;
    items.forEach(function (li, i) { li.classList.toggle('active', i === searchState.active); });
    items[searchState.active].scrollIntoView({ block: 'nearest' });
  }

  function choose(index) {
    var name = searchState.names[index];
    if (name === undefined) return;
    hideSuggestions();
    $('search').value = name;
    navigate(name);
  }

  function setUpSearch() {
    var input = $('search');
    input.addEventListener('input', function () {
      clearTimeout(searchState.timer);
      searchState.timer = setTimeout(runSearch, 200);
    });
    input.addEventListener('keydown', function (event) {
      if (event.key === 'ArrowDown') { event.preventDefault(); highlight(searchState.active + 1); }
      else if (event.key === 'ArrowUp') { event.preventDefault(); highlight(searchState.active - 1); }
      else if (event.key === 'Escape') { hideSuggestions(); }
      else if (event.key === 'Enter') {
        event.preventDefault();
        clearTimeout(searchState.timer);
        var wanted = searchState.active >= 0 ? searchState.active : 0;
        runSearch().then(function () { choose(Math.min(wanted, searchState.names.length - 1)); });
      }
    });
    input.addEventListener('blur', function () { setTimeout(hideSuggestions, 150); });
    input.addEventListener('focus', function () { if (input.value.trim()) runSearch(); });
  }

  // ---------------------------------------------------------------- export of the view

  function fileStem() {
    var leaf = state.start ? splitName(state.start).leaf : 'lineage';
    var safe = leaf.replace(/[^A-Za-z0-9._-]+/g, '_').replace(/^[._]+/, '').slice(0, 60);
    return 'lineage-' + (safe || 'item');
  }

  function download(blob, name) {
    var url = URL.createObjectURL(blob);
    var link = document.createElement('a');
    link.href = url;
    link.download = name;
    document.body.appendChild(link);
    link.click();
    document.body.removeChild(link);
    setTimeout(function () { URL.revokeObjectURL(url); }, 10000);
  }

  var SVG_NS = 'http://www.w3.org/2000/svg';
  function svgElement(tag, attributes, text) {
    var node = document.createElementNS(SVG_NS, tag);
    Object.keys(attributes || {}).forEach(function (key) { node.setAttribute(key, String(attributes[key])); });
    if (text !== undefined) node.textContent = text;
    return node;
  }

  function round(value) { return Math.round(value * 10) / 10; }

  // The graph as drawn, written as SVG from the node positions: boxes, labels, straight edges
  // with arrow heads, implicit edges dashed.
  function toSvg() {
    var box = cy.elements().boundingBox({ includeLabels: true });
    var pad = 20;
    var x0 = (isFinite(box.x1) ? box.x1 : 0) - pad;
    var y0 = (isFinite(box.y1) ? box.y1 : 0) - pad;
    var width = (isFinite(box.w) ? box.w : 0) + 2 * pad;
    var height = (isFinite(box.h) ? box.h : 0) + 2 * pad;
    var svg = svgElement('svg', { xmlns: SVG_NS, version: '1.1', width: round(width), height: round(height),
      viewBox: [round(x0), round(y0), round(width), round(height)].join(' ') });
    svg.appendChild(svgElement('title', {}, 'Lineage of ' + visible(state.start || '')));
    var defs = svgElement('defs');
    [['explicit', '#6f7f99'], ['implicit', '#9aa7bb']].forEach(function (pair) {
      var marker = svgElement('marker', { id: 'arrow-' + pair[0], viewBox: '0 0 10 10', refX: 10, refY: 5,
        markerWidth: 8, markerHeight: 8, orient: 'auto-start-reverse', markerUnits: 'userSpaceOnUse' });
      marker.appendChild(svgElement('path', { d: 'M 0 0 L 10 5 L 0 10 z', fill: pair[1] }));
      defs.appendChild(marker);
    });
    svg.appendChild(defs);
    svg.appendChild(svgElement('rect', { x: round(x0), y: round(y0), width: round(width), height: round(height), fill: '#ffffff' }));
    var edges = svgElement('g', { 'class': 'edges', fill: 'none' });
    cy.edges().forEach(function (edge) {
      var s = edge.sourceEndpoint();
      var t = edge.targetEndpoint();
      var implicit = edge.data('kind') === 'implicit';
      var line = svgElement('line', { x1: round(s.x), y1: round(s.y), x2: round(t.x), y2: round(t.y),
        stroke: implicit ? '#9aa7bb' : '#6f7f99', 'stroke-width': 1.6,
        'marker-end': 'url(#arrow-' + (implicit ? 'implicit' : 'explicit') + ')',
        'class': implicit ? 'implicit' : 'explicit' });
      if (implicit) line.setAttribute('stroke-dasharray', '6 4');
      edges.appendChild(line);
    });
    svg.appendChild(edges);
    var nodes = svgElement('g', { 'class': 'nodes', 'font-family': 'DejaVu Sans, sans-serif' });
    cy.nodes().forEach(function (node) {
      var p = node.position();
      var w = node.data('w');
      var h = node.data('h');
      var g = svgElement('g', { 'class': 'node' });
      g.appendChild(svgElement('title', {}, visible(node.id())));
      g.appendChild(svgElement('rect', { x: round(p.x - w / 2), y: round(p.y - h / 2), width: w, height: h,
        rx: 5, ry: 5, fill: node.data('colour'),
        stroke: node.data('start') ? '#f0a020' : '#6f7f99', 'stroke-width': node.data('start') ? 3 : 1 }));
      g.appendChild(svgElement('text', { x: round(p.x), y: round(p.y - 2), 'text-anchor': 'middle',
        'font-size': 11, fill: '#1d2330' }, node.data('leaf')));
      g.appendChild(svgElement('text', { x: round(p.x), y: round(p.y + 12), 'text-anchor': 'middle',
        'font-size': 11, fill: '#4a5568' }, node.data('where')));
      nodes.appendChild(g);
    });
    svg.appendChild(nodes);
    return '<?xml version="1.0" encoding="UTF-8"?>\n' + new XMLSerializer().serializeToString(svg) + '\n';
  }

  function exportSvg() {
    if (!cy.nodes().length) { setStatus('Nothing to export: the graph is empty.', 'info'); return; }
    download(new Blob([toSvg()], { type: 'image/svg+xml' }), fileStem() + '.svg');
  }

  function exportPng() {
    if (!cy.nodes().length) { setStatus('Nothing to export: the graph is empty.', 'info'); return; }
    var blob = cy.png({ output: 'blob', bg: '#ffffff', full: true, scale: 2, maxWidth: 8000, maxHeight: 8000 });
    download(blob, fileStem() + '.png');
  }

  // ---------------------------------------------------------------- start

  function start() {
    makeGraph();
    setUpSearch();
    $('mode-badge').textContent = source.mode === 'static'
      ? 'exported view: ' + source.names.length + ' items, no server'
      : 'live';
    $('depth').addEventListener('change', function () {
      state.depth = $('depth').value;
      if (state.start) navigate(state.start);
    });
    $('direction').addEventListener('change', function () {
      state.direction = $('direction').value;
      if (state.start) navigate(state.start);
    });
    $('budget').addEventListener('change', function () {
      state.budget = Number($('budget').value);
      if (state.start) navigate(state.start);
    });
    $('fit').addEventListener('click', function () { cy.fit(undefined, 30); });
    $('export-svg').addEventListener('click', exportSvg);
    $('export-png').addEventListener('click', exportPng);
    $('center').addEventListener('click', function () { if (state.selected) navigate(state.selected); });
    $('expand').addEventListener('click', function () { if (state.selected) expand(state.selected); });
    $('item-container').addEventListener('click', function (event) {
      event.preventDefault();
      showBrowse(this.getAttribute('data-container') || '/', true);
    });
    $('browse-up').addEventListener('click', function (event) {
      event.preventDefault();
      showBrowse(parentOf(browseState.container), browseState.withBack);
    });
    $('browse-more').addEventListener('click', loadBrowsePage);
    $('browse-back').addEventListener('click', function (event) {
      event.preventDefault();
      $('browse').hidden = true;
      $('details').hidden = false;
    });
    window.addEventListener('hashchange', applyHash);
    updateCounts();
    document.body.setAttribute('data-mode', source.mode);
    document.body.setAttribute('data-busy', '0');
    if (embeddedError) {
      setStatus(embeddedError, 'error');
      return;
    }
    applyHash();
  }

  // For scripts driving the page (and the browser tests).
  window.lyrViewer = {
    get cy() { return cy; },
    state: state,
    mode: function () { return source.mode; },
    toSvg: function () { return toSvg(); },
    compilePattern: compilePattern,
    searchPattern: searchPattern
  };

  start();
})();

// The TARN web console: reads the models and running trainings from
// /console/api/ and works through the service's own endpoints.
'use strict';

const state = { models: [], chosen: null, pollTimer: null, myTraining: null };

function token() { return sessionStorage.getItem('tarntoken') || ''; }

// Fetches a path of this service; asks for the access token once when it is wanted.
async function call(path, options = {}) {
  const headers = Object.assign({}, options.headers || {});
  if (token()) headers['Authorization'] = 'Bearer ' + token();
  const answer = await fetch(path, Object.assign({}, options, { headers }));
  if (answer.status === 401) {
    document.getElementById('token-box').hidden = false;
    setStatus('the service asks for its access token', true);
    const error = new Error('access token needed');
    error.needsToken = true;
    throw error;
  }
  return answer;
}

async function callJson(path) {
  const answer = await call(path);
  if (!answer.ok) throw new Error(path + ': ' + answer.status);
  return answer.json();
}

function setStatus(text, bad) {
  const status = document.getElementById('status');
  status.textContent = text;
  status.className = bad ? 'error' : '';
}

function element(tag, attributes = {}, children = []) {
  const node = document.createElement(tag);
  for (const [name, value] of Object.entries(attributes)) {
    if (name === 'text') node.textContent = value; else node.setAttribute(name, value);
  }
  for (const child of children) node.appendChild(child);
  return node;
}

function formText(form) {
  return new URLSearchParams(new FormData(form)).toString();
}

// ---- models ----

async function loadModels() {
  const data = await callJson('/console/api/models');
  state.models = data.models;
  const body = document.querySelector('#models tbody');
  body.replaceChildren();
  for (const model of state.models) {
    const r = model.record || {};
    const row = element('tr', { 'data-key': model.key }, [
      element('td', { text: model.key }),
      element('td', { text: r.Algo || '?' }),
      element('td', { text: r.Forecastaccuracy !== undefined ? String(r.Forecastaccuracy) : '?' }),
      element('td', { text: r.Created || '' }),
      element('td', { text: r.DependentVariable || '' }),
    ]);
    row.addEventListener('click', () => showModel(model.key));
    body.appendChild(row);
  }
  document.getElementById('models-empty').hidden = state.models.length > 0;
  for (const select of document.querySelectorAll('.key-choice')) {
    const kept = select.value;
    select.replaceChildren(...state.models.map((m) => element('option', { value: m.key, text: m.key })));
    if (kept) select.value = kept;
  }
  setStatus(state.models.length + ' model(s) stored');
}

// "a,b\n1,2" -> [["a","b"],["1","2"]], with quoted fields.
function parseCsv(text) {
  const rows = [];
  let row = [], field = '', quoted = false;
  for (let i = 0; i < text.length; ++i) {
    const c = text[i];
    if (quoted) {
      if (c === '"' && text[i + 1] === '"') { field += '"'; ++i; }
      else if (c === '"') quoted = false;
      else field += c;
    } else if (c === '"') quoted = true;
    else if (c === ',') { row.push(field); field = ''; }
    else if (c === '\n') { row.push(field); rows.push(row); row = []; field = ''; }
    else if (c !== '\r') field += c;
  }
  if (field !== '' || row.length) { row.push(field); rows.push(row); }
  return rows;
}

const SVG = 'http://www.w3.org/2000/svg';
function svg(tag, attributes) {
  const node = document.createElementNS(SVG, tag);
  for (const [name, value] of Object.entries(attributes)) node.setAttribute(name, value);
  return node;
}

// Predicted against actual for every test row, with the line where they agree.
function drawPicture(actual, predicted) {
  const size = 320, pad = 40;
  const all = actual.concat(predicted).filter(Number.isFinite);
  let lo = Math.min(...all), hi = Math.max(...all);
  if (lo === hi) { lo -= 1; hi += 1; }
  const x = (v) => pad + ((v - lo) / (hi - lo)) * (size - 2 * pad);
  const y = (v) => size - pad - ((v - lo) / (hi - lo)) * (size - 2 * pad);
  const picture = svg('svg', { id: 'picture', width: size, height: size, viewBox: `0 0 ${size} ${size}`,
                               role: 'img', 'aria-label': 'predicted against actual' });
  picture.appendChild(svg('rect', { x: pad, y: pad, width: size - 2 * pad, height: size - 2 * pad,
                                    fill: 'none', stroke: '#ccd' }));
  picture.appendChild(svg('line', { x1: x(lo), y1: y(lo), x2: x(hi), y2: y(hi), stroke: '#9aa', 'stroke-dasharray': '4 3' }));
  actual.forEach((a, i) => {
    if (!Number.isFinite(a) || !Number.isFinite(predicted[i])) return;
    picture.appendChild(svg('circle', { class: 'point', cx: x(a), cy: y(predicted[i]), r: 3.5, fill: '#3b7ddd' }));
  });
  const label = (text, attributes) => { const t = svg('text', attributes); t.textContent = text; picture.appendChild(t); };
  label('actual', { x: size / 2, y: size - 8, 'text-anchor': 'middle' });
  label('predicted', { x: 12, y: size / 2, transform: `rotate(-90 12 ${size / 2})`, 'text-anchor': 'middle' });
  label(lo.toPrecision(4), { x: pad, y: size - pad + 14 });
  label(hi.toPrecision(4), { x: size - pad, y: size - pad + 14, 'text-anchor': 'end' });
  return picture;
}

// Two classes (actuals all 0 or 1): counts of actual against predicted class.
function confusionTable(actual, predicted) {
  const counts = [[0, 0], [0, 0]];
  actual.forEach((a, i) => { counts[a][predicted[i] >= 0.5 ? 1 : 0] += 1; });
  const cell = (text) => element('td', { text: String(text) });
  return element('table', { id: 'confusion' }, [
    element('thead', {}, [element('tr', {}, [element('th', { text: 'actual \\ predicted' }),
                                             element('th', { text: '0' }), element('th', { text: '1' })])]),
    element('tbody', {}, [
      element('tr', {}, [element('th', { text: '0' }), cell(counts[0][0]), cell(counts[0][1])]),
      element('tr', {}, [element('th', { text: '1' }), cell(counts[1][0]), cell(counts[1][1])]),
    ]),
  ]);
}

function leaderboard(record) {
  const board = record && (record.Leaderboard || record.leaderboard);
  if (!Array.isArray(board) || board.length === 0) return null;
  const columns = Object.keys(board[0]);
  return element('table', { id: 'leaderboard' }, [
    element('thead', {}, [element('tr', {}, columns.map((c) => element('th', { text: c })))]),
    element('tbody', {}, board.map((entry) =>
      element('tr', {}, columns.map((c) => element('td', { text: String(entry[c]) }))))),
  ]);
}

// Empties the detail box and fetches the console API's answer about the key
// for it; data is null when there is none.
async function detailData(boxId, name, key) {
  const box = document.getElementById(boxId);
  box.replaceChildren();
  const answer = await call(`/console/api/${name}?key=` + encodeURIComponent(key));
  return { box, data: answer.ok ? await answer.json() : null };
}

// The formulas of the key's symbolic-regression and boosting models, with
// the inputs' names.
async function showFormulas(key) {
  const { box, data } = await detailData('detail-formulas', 'formulas', key);
  if (!data) return;
  for (const model of data.models) {
    const title = `Formula of the ${model.family || 'formula'} model ${model.model}` + (model.winner ? ' (the winner)' : '');
    box.append(element('h3', { text: title }));
    if (model.formula === undefined) {
      box.append(element('p', { class: 'error', text: model.error }));
      continue;
    }
    box.append(element('pre', { class: 'formula', 'data-model': model.model, text: model.formula }));
  }
  if (data.models.length) {
    box.append(element('p', { class: 'quiet', text: 'A quotient whose divisor is exactly 0 counts as 1; ' +
                                                    '(c > 0 ? u : l) is u where c is above 0, else l.' }));
  }
}

// The gradient-descent, least-squares and ridge models' coefficients, named by the inputs.
async function showCoefficients(key) {
  const { box, data } = await detailData('detail-coefficients', 'coefficients', key);
  if (!data) return;
  for (const model of data.models) {
    box.append(element('h3', { text: `Coefficients of the ${model.family} model ${model.model}` +
                                     (model.winner ? ' (the winner)' : '') }));
    box.append(element('table', { class: 'coefficients', 'data-model': model.model }, [
      element('tbody', {}, model.coefficients.map((c) =>
        element('tr', {}, [element('th', { text: c.name }), element('td', { text: String(c.value) })]))),
    ]));
    if (model.scaled) {
      const inputs = model.scaled.inputs.map((i) => `${i.weight} × (${i.name} − ${i.mean}) / ${i.range}`);
      box.append(element('p', { class: 'quiet scaled', 'data-model': model.model,
                                text: `per unit of each input; the model holds ${model.scaled.intercept} + ` +
                                      inputs.join(' + ') }));
    }
  }
}

async function showModel(key) {
  state.chosen = key;
  history.replaceState(null, '', '#model=' + encodeURIComponent(key));
  for (const row of document.querySelectorAll('#models tbody tr')) row.classList.toggle('chosen', row.dataset.key === key);
  document.getElementById('detail-box').hidden = false;
  document.getElementById('detail-key').textContent = key;
  const model = state.models.find((m) => m.key === key);
  const record = model ? model.record : null;
  document.getElementById('detail-record').textContent = record ? JSON.stringify(record, null, 2) : '(no readable record)';
  const board = document.getElementById('detail-leaderboard');
  board.replaceChildren();
  const table = leaderboard(record);
  if (table) board.append(element('h3', { text: 'Leaderboard' }), table);
  showFormulas(key).catch(() => {});
  showCoefficients(key).catch(() => {});
  const picture = document.getElementById('detail-picture');
  const confusion = document.getElementById('detail-confusion');
  picture.replaceChildren();
  confusion.replaceChildren();
  const answer = await call('/console/api/predictions?key=' + encodeURIComponent(key));
  if (!answer.ok) { picture.append(element('p', { class: 'quiet', text: 'No test results stored.' })); return; }
  const rows = parseCsv(await answer.text());
  const head = rows.shift() || [];
  const a = head.indexOf('Actuals'), p = head.indexOf('Predicted');
  if (a < 0 || p < 0) { picture.append(element('p', { class: 'quiet', text: 'Test results without Actuals/Predicted.' })); return; }
  const actual = rows.map((r) => Number(r[a])), predicted = rows.map((r) => Number(r[p]));
  picture.append(element('h3', { text: 'Test rows: predicted against actual (' + rows.length + ')' }), drawPicture(actual, predicted));
  if (actual.length && actual.every((v) => v === 0 || v === 1)) {
    confusion.append(element('h3', { text: 'Confusion table' }), confusionTable(actual, predicted));
  }
}

// ---- running trainings ----

async function loadRunning() {
  const data = await callJson('/console/api/trainings');
  const box = document.getElementById('running');
  box.replaceChildren();
  if (data.running.length === 0) box.append(element('p', { class: 'quiet', text: 'None. Finished since the start: ' + data.finished + '.' }));
  for (const t of data.running) {
    const families = t.families.map((f) => element('div', { class: 'family' }, [
      element('span', { class: 'bar' }, [element('span', { style: `width:${f.total ? (100 * f.done) / f.total : 0}%` })]),
      element('span', { text: ` ${f.family}: ${f.done} of ${f.total}` }),
    ]));
    box.append(element('div', { class: 'training', 'data-request': String(t.request) }, [
      element('strong', { text: `request ${t.request}: ${t.csvfile} (${t.depvar})` }),
      element('span', { class: 'elapsed', text: ` ${t.elapsed_seconds.toFixed(1)} s` }),
      ...families,
    ]));
    if (state.myTraining && t.csvfile === state.myTraining && t.families.length) {
      document.getElementById('train-progress').textContent =
        t.families.map((f) => `${f.family} ${f.done} of ${f.total}`).join(', ');
    }
  }
}

function pollRunning(fast) {
  clearTimeout(state.pollTimer);
  const again = () => { state.pollTimer = setTimeout(() => pollRunning(fast), fast ? 300 : 2000); };
  loadRunning().then(again, again);
}

// ---- forms ----

function onSubmit(id, run) {
  const form = document.getElementById(id);
  form.addEventListener('submit', async (event) => {
    event.preventDefault();
    const button = form.querySelector('button');
    const result = form.querySelector('.result');
    button.disabled = true;
    result.className = 'result';
    result.textContent = 'working...';
    try {
      result.textContent = await run(form);
    } catch (error) {
      result.className = 'result error';
      result.textContent = String(error.message || error);
    } finally {
      button.disabled = false;
    }
  });
}

async function endpoint(path, form) {
  const answer = await call(path, { method: 'POST', body: formText(form),
                                    headers: { 'Content-Type': 'application/x-www-form-urlencoded' } });
  const text = await answer.text();
  if (!answer.ok) throw new Error(answer.status + ': ' + text);
  return text;
}

function setUpForms() {
  const progress = element('p', { id: 'train-progress', class: 'quiet' });
  document.getElementById('train-result').before(progress);
  onSubmit('train-form', async (form) => {
    state.myTraining = form.elements.csvfile.value;
    progress.textContent = 'started';
    pollRunning(true);
    try {
      const text = await endpoint('/training', form);
      await loadModels();
      const line = text.indexOf('\n');
      let record = null;
      try { record = JSON.parse(text.slice(line + 1)); } catch (e) { record = null; }
      if (record && record.Algokey) {
        // The answer shows before the key marks the training as done.
        const result = document.getElementById('train-result');
        result.textContent = text;
        result.dataset.key = record.Algokey;
        await showModel(record.Algokey);
      }
      return text;
    } finally {
      state.myTraining = null;
      pollRunning(false);
    }
  });
  onSubmit('predict-form', (form) => endpoint('/vantapredict', form));
  onSubmit('optimize-form', (form) => endpoint('/tarnoptimize', form));
  onSubmit('deploy-form', (form) => endpoint('/movetodeploy', form));
  document.getElementById('refresh').addEventListener('click', () => loadModels().catch(() => {}));
  document.getElementById('token-form').addEventListener('submit', (event) => {
    event.preventDefault();
    sessionStorage.setItem('tarntoken', document.getElementById('token').value);
    document.getElementById('token-box').hidden = true;
    start();
  });
}

// "/console/#model=<key>" opens that model once the list is there.
function openLinkedModel() {
  const linked = /^#model=(.+)$/.exec(location.hash);
  if (linked) showModel(decodeURIComponent(linked[1])).catch(() => {});
}

function start() {
  loadModels().then(() => { openLinkedModel(); pollRunning(false); }, (error) => {
    if (!error.needsToken) setStatus(String(error.message || error), true);
  });
}

setUpForms();
start();

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { Window } from 'happy-dom';
import { createPanel } from '../../cloudsync/panel.js';
import { makeProviders } from '../../cloudsync/providers.js';

function setUp(clients) {
  const window = new Window();
  window.document.body.innerHTML = '<div id="cloud-sync-section" style="display:none"></div>';
  const calls = [];
  const actions = { connect: (key) => calls.push(['connect', key]), syncNow: () => calls.push(['sync']), disconnect: () => calls.push(['disconnect']) };
  const panel = createPanel({ document: window.document, providers: makeProviders({ clients, target: {} }), actions });
  const $ = (id) => window.document.getElementById(id);
  const shown = (id) => $(id).style.display !== 'none';
  return { panel, calls, $, shown };
}

test('the panel follows the link and sync state', () => {
  const { panel, calls, $, shown } = setUp({ gdrive: { clientId: 'g' } });
  panel.render({ active: null, syncing: false });
  assert.equal($('cloud-sync-section').style.display, '');
  assert.equal($('cloud-sync-status').textContent, 'Not linked');
  assert.equal($('cloud-gdrive-btn').textContent, 'Connect Google Drive');
  assert.equal($('cloud-onedrive-btn').textContent, 'OneDrive (soon)');
  assert.equal($('cloud-onedrive-btn').disabled, true);
  assert.deepEqual(['cloud-sync-now-btn', 'cloud-disconnect-btn'].map(shown), [false, false]);
  $('cloud-gdrive-btn').click();
  assert.deepEqual(calls, [['connect', 'gdrive']]);

  panel.render({ active: 'gdrive', syncing: true });
  assert.equal($('cloud-sync-badge').textContent, '· Google Drive');
  assert.deepEqual(['cloud-gdrive-btn', 'cloud-onedrive-btn'].map(shown), [false, false]);
  assert.equal($('cloud-sync-now-btn').textContent, 'Syncing…');
  assert.equal($('cloud-sync-now-btn').disabled, true);
  panel.render({ active: 'gdrive', syncing: false });
  assert.equal($('cloud-sync-now-btn').disabled, false);
  $('cloud-disconnect-btn').click();
  assert.deepEqual(calls.at(-1), ['disconnect']);

  panel.setStatus('Sync failed: x', true);
  assert.equal($('cloud-sync-status').style.color, 'var(--rose)');
  assert.equal($('cloud-sync-explain') ?? null, null);
  assert.ok($('cloud-sync-section').textContent.includes('Uses OAuth — Tavro only ever touches the single file'));
});

// What a section lays out against: a picture page's drawing keeps its own aspect, and the frame the
// renderer sizes from the section is never shorter than the reading area.
import { test, beforeEach, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { installPage, removePage } from '../../shell/support/page.js';
import { markSectionLayout, keepFrameAreaTall, PICTURE_PAGE, PICTURE_RATIO } from '../../../app/documents/epub/epub-section-layout.js';

let page;
beforeEach(() => {
  page = installPage();
});
afterEach(() => removePage());

test('a picture page\'s drawing carries the aspect of its viewBox, or of its size when it has none', () => {
  const { document } = page;
  const cases = [
    ['<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 360 500" preserveAspectRatio="none"></svg>', '0.72'],
    ['<svg xmlns="http://www.w3.org/2000/svg" width="300" height="200"></svg>', '1.5'],
    ['<svg xmlns="http://www.w3.org/2000/svg" width="100%" height="100%"></svg>', ''],
  ];
  for (const [markup, ratio] of cases) {
    document.body.innerHTML = `<div style="height: 100%">${markup}</div>`;
    markSectionLayout(document);
    assert.equal(document.documentElement.hasAttribute(PICTURE_PAGE), true, markup);
    assert.equal(document.querySelector('svg').style.getPropertyValue(PICTURE_RATIO), ratio, markup);
  }
});

test('the renderer\'s measure of a section is at least the area\'s height, once wrapped', () => {
  let text = 120;
  let area = 600;
  const contents = { textHeight: () => text };
  keepFrameAreaTall(contents, () => area);
  keepFrameAreaTall(contents, () => 10000);
  const table = [
    [120, 600, 600],
    [2400, 600, 2400],
    [120, 0, 120],
  ];
  for (const [measured, areaHeight, expected] of table) {
    text = measured;
    area = areaHeight;
    assert.equal(contents.textHeight(), expected, `${measured} in ${areaHeight}`);
  }
  keepFrameAreaTall(null, () => area);
});

// The Entities tab: people first, then organisations, places and the rest, each by mentions.
import { state } from '../shell/state.js';
import { ENTITY_LIMIT, entityBadgeClass, orderedEntities } from './format.js';
import { byId, callPageOperation, el, makeActivatable } from './dom.js';

export function renderEntities() {
  const list = byId('ent-list');
  if (!list || !state.nlp) return;
  const entities = orderedEntities(state.nlp.entities).slice(0, ENTITY_LIMIT);
  if (entities.length === 0) {
    list.replaceChildren(el('div', 'panel-empty-line', 'No entities detected. Try a longer text.'));
    return;
  }
  list.replaceChildren(
    ...entities.map((entity) => {
      const row = el('div', 'ent-row');
      row.append(
        el('span', `ent-badge ${entityBadgeClass(entity.type)}`, entity.type),
        el('span', 'ent-name', entity.name),
        el('span', 'ent-count', `${entity.count}×`),
      );
      makeActivatable(row, () => callPageOperation('openEntityPage', entity.name));
      return row;
    }),
  );
}

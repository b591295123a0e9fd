// The achievements: categories and one row per achievement, each a goal on one measure
// (measures.ts). Ids are kept in unlock records (profiles, web storage): never reuse one for a
// different goal. Pure: no DOM.
import type { MeasureKey } from './measures';

export type Rarity = 'common' | 'rare' | 'epic' | 'legendary';
export const RARITIES: readonly Rarity[] = ['common', 'rare', 'epic', 'legendary'];

export interface Category {
  readonly id: string;
  readonly name: string;
}

export interface Achievement {
  readonly id: string;
  readonly category: string;
  readonly title: string;
  readonly description: string;
  readonly icon: string;
  readonly rarity: Rarity;
  readonly measure: MeasureKey;
  readonly goal: number;
}

export const CATEGORIES: readonly Category[] = [
  { id: 'distance', name: 'Distance' },
  { id: 'climbing', name: 'Climbing' },
  { id: 'speed', name: 'Speed' },
  { id: 'consistency', name: 'Consistency' },
  { id: 'exploration', name: 'Exploration' },
  { id: 'surfaces', name: 'Surfaces' },
  { id: 'time', name: 'Time of day & season' },
  { id: 'milestones', name: 'Milestones' },
];

type Row = [id: string, category: string, icon: string, rarity: Rarity, measure: MeasureKey, goal: number, title: string, description: string];

const ROWS: readonly Row[] = [
  ['half-century', 'distance', '🚴', 'common', 'longestKm', 50, 'Half Century', 'Ride 50 km in one go.'],
  ['century', 'distance', '💯', 'rare', 'longestKm', 100, 'Century', 'Ride 100 km in one go.'],
  ['double-century', 'distance', '🦾', 'epic', 'longestKm', 200, 'Double Century', 'Ride 200 km in one go.'],
  ['century-collector', 'distance', '🎖️', 'epic', 'centuryRides', 10, 'Century Collector', 'Ride 100 km or more on 10 rides.'],
  ['first-hundred', 'distance', '🛣️', 'common', 'totalKm', 100, 'First Hundred', 'Ride 100 km in all.'],
  ['thousand-club', 'distance', '🏅', 'rare', 'totalKm', 1000, 'Thousand Club', 'Ride 1,000 km in all.'],
  ['long-haul', 'distance', '🚛', 'epic', 'totalKm', 5000, 'Long Haul', 'Ride 5,000 km in all.'],
  ['half-equator', 'distance', '🌐', 'legendary', 'totalKm', 20000, 'Half the Equator', 'Ride 20,000 km in all.'],

  ['hill-hopper', 'climbing', '🌄', 'common', 'biggestClimbM', 500, 'Hill Hopper', 'Climb 500 m on one ride.'],
  ['mountain-day', 'climbing', '⛰️', 'rare', 'biggestClimbM', 1500, 'Mountain Day', 'Climb 1,500 m on one ride.'],
  ['queen-stage', 'climbing', '🏔️', 'epic', 'biggestClimbM', 3000, 'Queen Stage', 'Climb 3,000 m on one ride.'],
  ['everesting', 'climbing', '🗻', 'legendary', 'biggestClimbM', 8849, 'Everesting', 'Climb the height of Everest, 8,849 m, on one ride.'],
  ['everest-total', 'climbing', '🧗', 'rare', 'totalClimbM', 8849, 'Everest in Pieces', 'Climb 8,849 m in all.'],
  ['cloud-climber', 'climbing', '☁️', 'epic', 'totalClimbM', 50000, 'Cloud Climber', 'Climb 50,000 m in all.'],

  ['cruiser', 'speed', '🚲', 'common', 'bestAvgKmh', 20, 'Cruiser', 'Average 20 km/h on a ride of 20 km or more.'],
  ['steady-tempo', 'speed', '⏱️', 'rare', 'bestAvgKmh', 25, 'Steady Tempo', 'Average 25 km/h on a ride of 20 km or more.'],
  ['time-trialist', 'speed', '🏎️', 'epic', 'bestAvgKmh', 30, 'Time Trialist', 'Average 30 km/h on a ride of 20 km or more.'],
  ['quick-descent', 'speed', '💨', 'common', 'topSpeedKmh', 40, 'Quick Descent', 'Reach 40 km/h.'],
  ['sixty-plus', 'speed', '⚡', 'rare', 'topSpeedKmh', 60, 'Sixty Plus', 'Reach 60 km/h.'],
  ['terminal-velocity', 'speed', '🚀', 'legendary', 'topSpeedKmh', 80, 'Terminal Velocity', 'Reach 80 km/h.'],

  ['three-in-a-row', 'consistency', '🔁', 'common', 'dayStreak', 3, 'Three in a Row', 'Ride on 3 days in a row.'],
  ['full-week', 'consistency', '📆', 'rare', 'dayStreak', 7, 'Full Week', 'Ride on 7 days in a row.'],
  ['unbroken-month', 'consistency', '🔥', 'legendary', 'dayStreak', 30, 'Unbroken Month', 'Ride on 30 days in a row.'],
  ['weekly-habit', 'consistency', '🗓️', 'common', 'weekStreak', 4, 'Weekly Habit', 'Ride in 4 weeks in a row.'],
  ['season-of-habit', 'consistency', '📈', 'rare', 'weekStreak', 12, 'Season of Habit', 'Ride in 12 weeks in a row.'],
  ['year-round', 'consistency', '♾️', 'legendary', 'weekStreak', 52, 'Year-Round Rider', 'Ride in 52 weeks in a row.'],
  ['busy-week', 'consistency', '🗂️', 'rare', 'busiestWeek', 5, 'Busy Week', 'Ride 5 times in one week (Monday to Sunday).'],
  ['twelve-months', 'consistency', '🌀', 'epic', 'activeMonths', 12, 'Every Month Counts', 'Ride in all twelve months of the year.'],

  ['scout', 'exploration', '🧭', 'common', 'exploredKm2', 10, 'Scout', 'Uncover 10 km² of the fog of war.'],
  ['pathfinder', 'exploration', '🗺️', 'rare', 'exploredKm2', 100, 'Pathfinder', 'Uncover 100 km² of the fog of war.'],
  ['cartographer', 'exploration', '📜', 'epic', 'exploredKm2', 500, 'Cartographer', 'Uncover 500 km² of the fog of war.'],
  ['world-mapper', 'exploration', '🌍', 'legendary', 'exploredKm2', 2000, 'World Mapper', 'Uncover 2,000 km² of the fog of war.'],
  ['beyond-the-block', 'exploration', '🏕️', 'common', 'farthestKm', 25, 'Beyond the Block', 'Ride 25 km from where your first ride started.'],
  ['far-afield', 'exploration', '🧳', 'rare', 'farthestKm', 100, 'Far Afield', 'Ride 100 km from where your first ride started.'],
  ['expedition', 'exploration', '✈️', 'epic', 'farthestKm', 500, 'Expedition', 'Ride 500 km from where your first ride started.'],

  ['ground-truth', 'surfaces', '🔬', 'common', 'analysedRides', 1, 'Ground Truth', 'Have the surfaces of a ride analysed.'],
  ['gravel-curious', 'surfaces', '🪨', 'common', 'unpavedKm', 10, 'Gravel Curious', 'Ride 10 km on unpaved ground.'],
  ['gravel-grinder', 'surfaces', '⚙️', 'rare', 'unpavedKm', 100, 'Gravel Grinder', 'Ride 100 km on unpaved ground.'],
  ['dust-devil', 'surfaces', '🌪️', 'epic', 'unpavedKm', 500, 'Dust Devil', 'Ride 500 km on unpaved ground.'],
  ['into-the-woods', 'surfaces', '🌲', 'rare', 'trailKm', 25, 'Into the Woods', 'Ride 25 km on trails.'],
  ['tarmac-devotee', 'surfaces', '🛤️', 'rare', 'pavedKm', 500, 'Tarmac Devotee', 'Ride 500 km on paved roads.'],
  ['surface-sampler', 'surfaces', '🎨', 'rare', 'surfaceTypes', 4, 'Surface Sampler', 'Ride at least 1 km on each of 4 surface types.'],

  ['early-bird', 'time', '🌅', 'common', 'earlyRides', 1, 'Early Bird', 'Start a ride before 7:00.'],
  ['dawn-patrol', 'time', '🐓', 'rare', 'earlyRides', 10, 'Dawn Patrol', 'Start 10 rides before 7:00.'],
  ['night-owl', 'time', '🦉', 'common', 'nightRides', 1, 'Night Owl', 'Be out riding after 21:00.'],
  ['winter-warrior', 'time', '❄️', 'rare', 'winterRides', 5, 'Winter Warrior', 'Ride 5 times in winter.'],
  ['four-seasons', 'time', '🍂', 'rare', 'seasons', 4, 'Four Seasons', 'Ride in spring, summer, autumn and winter.'],
  ['weekend-warrior', 'time', '🏖️', 'rare', 'weekendRides', 20, 'Weekend Warrior', 'Ride 20 times on a Saturday or Sunday.'],

  ['first-ride', 'milestones', '🎉', 'common', 'rides', 1, 'First Ride', 'Load your first ride.'],
  ['getting-rolling', 'milestones', '🛞', 'common', 'rides', 10, 'Getting Rolling', 'Ride 10 times.'],
  ['regular', 'milestones', '🏆', 'rare', 'rides', 50, 'Regular', 'Ride 50 times.'],
  ['centurion', 'milestones', '🏛️', 'epic', 'rides', 100, 'Centurion', 'Ride 100 times.'],
  ['lifer', 'milestones', '👑', 'legendary', 'rides', 500, 'Lifer', 'Ride 500 times.'],
  ['hundred-hours', 'milestones', '⌛', 'rare', 'movingHours', 100, 'Hundred Hours', 'Spend 100 hours in the saddle.'],
  ['veteran', 'milestones', '🎂', 'epic', 'years', 3, 'Three-Year Veteran', 'Ride in 3 different years.'],
];

export const ACHIEVEMENTS: readonly Achievement[] = ROWS.map(([id, category, icon, rarity, measure, goal, title, description]) => ({
  id,
  category,
  icon,
  rarity,
  measure,
  goal,
  title,
  description,
}));

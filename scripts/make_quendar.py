#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# Copyright (c) 2026 The Keldra Project Team
"""Writes data/quendar.txt, the bundled question file, from the statements below.

    scripts/make_quendar.py [OUTPUT]        (default: data/quendar.txt)

Each category letter has nine statements, and every statement carries a
desirability rating: how gladly most adults would say it of themselves to
someone whose good opinion they want, such as a new colleague. The scale has
five steps:

  5  gladly: a virtue nearly everyone claims ("I finish what I start");
  4  readily: plainly favourable ("I learn new skills quickly");
  3  without a second thought: a habit, a taste or a plain fact about
     oneself whose good and bad sides weigh about the same ("I like going to
     parties", "I say so at once when something annoys me");
  2  frankly: owns to a small weakness or a taste some people frown on, but
     nothing to be ashamed of ("I like to win an argument");
  1  reluctantly: a fault most people would hide ("I lose my temper").

The ratings were made by hand, by one reader: each statement was read on its own, away from
any partner, and given the step whose description fits it best; then the
statements of each step were read side by side across the categories and the
odd ones moved. Nobody took a sample of test takers to measure them, so they
are a careful judgement, not data. No statement is rated 1: a question with a
plain fault on one side answers itself. The temper statements (K, E, Z) in
particular state the tendency as a plain fact or with its good side, so that
a person with a quick or lasting temper can own to it.

The script pairs statements of different traits into 90 questions and orders
them by a seeded local search, so the same input always gives the same file.
What it keeps (and checks before it writes anything):

  - the two statements of a question belong to different traits, and their
    ratings differ by at most one step;
  - every category stands 4 or 5 times as choice 1 (and so 5 or 4 times as choice 2);
  - neighbouring questions share no category.

What it balances besides: the 21 trait pairs occur in proportion to the
traits' sizes, none far above it; equal ratings are preferred to ratings one
step apart; a pair of categories meets in one question at most, and
neighbouring questions do not repeat a trait pair.

The output is 360 lines of statement text and category letter, then a legend for
the printed copy, all with CR LF line ends. The script prints the largest
rating gap within a question. Check the result with keldra-check.
"""

import math
import random
import sys

# Trait name, then its categories: letter, meaning, nine (rating, statement).
TRAITS = [
    ("Leadership", [
        ("L", "leading a group, taking charge", [
            (4, "In a group, I often end up in charge."),
            (3, "I like to organise other people."),
            (4, "People often ask me to lead a team."),
            (3, "I enjoy being the captain of a team."),
            (2, "I like to give the orders, not take them."),
            (4, "When a group is lost, I take the lead."),
            (4, "I can get a team to work well together."),
            (3, "I enjoy chairing a meeting."),
            (3, "I like to answer for the results of my group."),
        ]),
        ("P", "persuading others, speaking up", [
            (4, "I can usually talk people round to my view."),
            (3, "I enjoy speaking in front of an audience."),
            (4, "I am good at selling an idea."),
            (2, "I like to win an argument."),
            (4, "People often take my advice."),
            (4, "I can get others to join in with my plans."),
            (4, "I speak up when I think a group is wrong."),
            (2, "I enjoy haggling for a better price."),
            (4, "I can explain my ideas clearly to others."),
        ]),
        ("I", "initiative, making decisions", [
            (3, "I make up my mind quickly."),
            (3, "I am the first to suggest what to do next."),
            (4, "I start new jobs without being asked."),
            (4, "I trust my own judgement in hard choices."),
            (3, "I like to try out my own ideas."),
            (4, "When something needs doing, I just do it."),
            (4, "I seldom wait for others to tell me what to do."),
            (4, "In an emergency, I act at once."),
            (3, "I will take a risk on a new idea."),
        ]),
    ]),
    ("Living Rhythm Control", [
        ("T", "timing, a regular daily routine", [
            (3, "I get up at the same time every day."),
            (4, "I am usually on time for appointments."),
            (4, "I plan my day before it starts."),
            (3, "I write my appointments in a diary."),
            (3, "I have my meals at regular times."),
            (4, "I finish my chores before I relax."),
            (3, "I go to bed at about the same time each night."),
            (3, "I keep to a weekly timetable."),
            (4, "I pay my bills on the day they are due."),
        ]),
        ("V", "vitality, healthy and balanced habits", [
            (4, "I make sure I get enough sleep."),
            (4, "I take some exercise most days."),
            (3, "I eat a proper breakfast."),
            (3, "I keep my work and my free time apart."),
            (3, "I take a break when I feel tired."),
            (3, "I go for a walk every day."),
            (3, "I stop work in time to rest in the evening."),
            (4, "I eat fruit and vegetables every day."),
            (3, "I rarely stay up late at night."),
        ]),
    ]),
    ("Sociality", [
        ("X", "mixing, meeting new people", [
            (4, "I enjoy meeting new people."),
            (4, "I talk easily with strangers."),
            (3, "I like going to parties."),
            (4, "I make friends quickly."),
            (2, "I like busy, noisy places."),
            (3, "I would rather go out than stay at home."),
            (2, "I start conversations on trains and buses."),
            (3, "I like to have a lot of people around me."),
            (3, "I know a lot of people in my area."),
        ]),
        ("S", "sympathy, caring for others", [
            (4, "I notice when a friend is unhappy."),
            (5, "I am a good listener."),
            (4, "I like helping people with their problems."),
            (3, "I remember my friends' birthdays."),
            (4, "I visit friends when they are ill."),
            (4, "I can see a problem from the other side."),
            (4, "People come to me when they need help."),
            (4, "I share what I have with my friends."),
            (4, "I am kind to people I hardly know."),
        ]),
        ("B", "belonging, being part of a group", [
            (3, "I like being a member of a club."),
            (3, "I prefer working in a team to working alone."),
            (4, "I enjoy doing things with my family."),
            (3, "I take part in local events."),
            (3, "I like to play team sports."),
            (3, "I feel at home in a large group."),
            (3, "I keep in touch with old school friends."),
            (3, "I join in with group games."),
            (4, "I enjoy working with others on a project."),
        ]),
        ("O", "openness, showing oneself to others", [
            (3, "I talk freely about my feelings."),
            (3, "I tell my friends about my plans."),
            (4, "I ask for help when I need it."),
            (3, "I laugh out loud in company."),
            (3, "I let people know when I am pleased."),
            (2, "I am happy to talk about myself."),
            (3, "I enjoy telling stories to my friends."),
            (3, "I share my worries with people I trust."),
            (3, "I show my feelings openly."),
        ]),
    ]),
    ("Adaptibilty to Work", [
        ("C", "coping with change at work", [
            (4, "I settle in quickly at a new job."),
            (3, "I like it when my work changes often."),
            (4, "I can work well in a new place."),
            (4, "I am happy to learn a new way of working."),
            (4, "I stay calm when plans change suddenly."),
            (4, "I soon get used to new people at work."),
            (3, "I enjoy moving to a new team."),
            (4, "I welcome new machines and tools at work."),
            (4, "I can switch from one task to another easily."),
        ]),
        ("D", "demands, working under pressure", [
            (5, "I work well under pressure."),
            (4, "I meet deadlines even when work piles up."),
            (4, "I can do several jobs at once."),
            (4, "I keep a clear head when work gets busy."),
            (4, "I handle a difficult customer well."),
            (3, "I can do good work in a noisy office."),
            (4, "I cope well when a job is harder than expected."),
            (3, "I can do a rushed job without worry."),
            (3, "I can work with people I dislike."),
        ]),
        ("R", "resourcefulness, solving problems at work", [
            (4, "I learn new skills quickly."),
            (4, "I can find a way round most problems at work."),
            (3, "I can make do with the tools I have."),
            (4, "I learn from my mistakes at work."),
            (3, "I can work out how a new machine works."),
            (3, "When I am stuck, I know where to find help."),
            (3, "I find new uses for old things."),
            (3, "I can do a job I have never done before."),
            (3, "I can fix things myself."),
        ]),
    ]),
    ("Temper Control", [
        ("K", "flaring up, outbursts of anger", [
            (3, "I say so at once when something annoys me."),
            (2, "When I am angry, I clear the air at once."),
            (3, "I flare up quickly, but I calm down fast."),
            (2, "I speak my mind in the heat of the moment."),
            (3, "I react strongly when I am treated unfairly."),
            (2, "I raise my voice when I feel strongly."),
            (3, "When someone is rude to me, I answer back."),
            (3, "I let off steam rather than bottle it up."),
            (2, "In an argument, I can get heated."),
        ]),
        ("E", "edginess, irritation and grudges", [
            (2, "I find it hard to hide that I am irritated."),
            (3, "Small noises, like a tapping pen, bother me."),
            (2, "I take a while to cool down after a quarrel."),
            (2, "I do not easily forget it when I am wronged."),
            (3, "Careless mistakes by others irritate me."),
            (3, "I mind it when people ignore what I say."),
            (3, "Untidy habits in others get on my nerves."),
            (2, "A bad day at work stays with me all evening."),
            (2, "When people let me down, I stay annoyed a while."),
        ]),
        ("Z", "zero patience, impatience with delay", [
            (3, "I want problems dealt with now, not later."),
            (3, "I find it hard to wait in a long queue."),
            (3, "I expect people to be on time, and say so."),
            (3, "Long meetings make me restless."),
            (2, "Machines that keep failing try my patience."),
            (3, "I like people to get to the point quickly."),
            (3, "Slow service in a shop makes me impatient."),
            (3, "I get impatient when my computer is slow."),
            (3, "I hate being kept on hold on the phone."),
        ]),
    ]),
    ("Obedience", [
        ("F", "following rules and laws", [
            (3, "I keep to the speed limit."),
            (4, "I follow the rules even when no one is looking."),
            (3, "I read the instructions before I start."),
            (3, "I stick to the rules when I play a game."),
            (4, "I return things I borrow on time."),
            (3, "I wait for the green light to cross the road."),
            (3, "I fill in forms exactly as asked."),
            (3, "I keep off the grass when a sign says so."),
            (4, "I pay my fare even when no one checks."),
        ]),
        ("W", "willingness to take instructions", [
            (2, "I do what my boss asks without argument."),
            (3, "I follow my parents' advice."),
            (3, "I accept the decisions of the people in charge."),
            (3, "I do a task the way I was told to do it."),
            (4, "I respect the wishes of older people."),
            (2, "I seldom question an order."),
            (3, "I follow a doctor's advice exactly."),
            (4, "I carry out instructions carefully."),
            (3, "I keep to the plan my team leader made."),
        ]),
    ]),
    ("Hard-working", [
        ("N", "never giving up, persistence", [
            (5, "I finish what I start."),
            (4, "I keep trying when a task is difficult."),
            (4, "I keep going when others give up."),
            (4, "I work on a problem until it is solved."),
            (4, "I practise a skill until I get it right."),
            (4, "I stick with a hard job to the end."),
            (4, "Failure makes me try harder."),
            (4, "I complete my work even when I am tired."),
            (4, "I keep at a boring task until it is done."),
        ]),
        ("G", "giving effort, doing more than asked", [
            (5, "I work hard at whatever I do."),
            (4, "I often do more than I am asked to."),
            (4, "I am willing to work late to finish a job."),
            (4, "I put my best effort into small tasks too."),
            (4, "I seldom waste time at work."),
            (4, "I take on extra work when others are busy."),
            (3, "I would rather be busy than idle."),
            (4, "I check my work carefully before I hand it in."),
            (4, "I give my full attention to my work."),
        ]),
        ("A", "ambition, wanting to achieve", [
            (4, "I set myself high goals."),
            (3, "I want to be the best at my job."),
            (3, "I work hard to get a promotion."),
            (4, "I look for ways to do better."),
            (3, "I study in my free time to get ahead."),
            (3, "I like to measure my progress."),
            (3, "I aim to be top of my class or team."),
            (3, "I want to achieve something important."),
            (4, "I plan how to reach my goals."),
        ]),
    ]),
]

LEGEND = """\
==============================================================================
                   THE QUESTION FILE OF A KELDRA TEST PROGRAM
==============================================================================

The program reads only the 360 lines above: the text of a statement, then its
category letter, for 180 statements. Statements 1 and 2 make question 1,
statements 3 and 4 question 2, and so on up to question 90. Each answer adds
one to the category of the statement chosen. Nothing below is read.

THE SEVEN TRAITS AND THEIR CATEGORIES

{categories}
WHAT TEMPER CONTROL COUNTS

Temper Control counts the chosen statements of a quick or lasting temper:
flaring up (K), staying annoyed and being irritated by others (E), and
impatience with delays and things (Z). They are worded as plain facts, often
with their good side ("I say so at once when something annoys me"), so that
a person with a temper can choose them without shame. Each count is therefore
a count of temper shown, not of temper held in, and the trait is read the
other way round from the six others: a low total means the temper is seldom
let go and reads " Good!"; a total above half the maximum, 14 of 27 or more,
reads " Not Good!".

HOW THE QUESTIONS ARE PAIRED

The two statements of a question belong to different traits and are about
equally flattering: every statement was rated by hand on five steps, from
1 (a fault most people would hide) to 5 (a virtue nearly everyone claims),
and the two halves of a question differ by one step at most. So the answer
tells which statement fits better, not which one looks better. Every
category stands 4 or 5 times as choice 1, and neighbouring questions share
no category.

HOW THE REPORT IS WORKED OUT

Every category has 9 statements, so 9 is its ideal count: the count it gets
when all of its statements are chosen. A trait's maximum is 9 for each of its
categories: 27 for Leadership, Adaptibilty to Work, Temper Control and
Hard-working, 18 for Living Rhythm Control and Obedience, 36 for Sociality.

The ROUGH REPORT adds the counts of a trait's categories into its total and
shows the percentage total * 100 / maximum, cut to a whole number (14 of 27
gives 51%, not 52%). The verdict is " Good!", with " Not" in front of it:
  - for six traits, when the total is below half the maximum, that is below
    14 of 27, below 9 of 18 or below 18 of 36;
  - for Temper Control, when the total is above 13 of 27.

The DETAIL REPORT lists the count of every category, with the ideal count 9
under each.
Since every question takes one statement and leaves the other, nobody can
reach 100% in all seven traits.
"""


LONGEST_STATEMENT = 48  # leaves the question frame, and a translation, some room
LOWEST_RATING, HIGHEST_RATING = 1, 5
LARGEST_GAP = 1  # the most two halves of a question may differ in rating
ENCODING = "ascii"  # "cp437" for a translation with letters beyond ASCII


def build_statements():
    """The 180 statements as (category, trait index, rating, text)."""
    statements = []
    for trait_index, (_, categories) in enumerate(TRAITS):
        for letter, _, texts in categories:
            assert len(texts) == 9, letter
            for rating, text in texts:
                assert LOWEST_RATING <= rating <= HIGHEST_RATING, text
                assert len(text) <= LONGEST_STATEMENT, text
                assert text.isprintable(), text
                text.encode(ENCODING)  # fails on a letter the file cannot hold
                statements.append((letter, trait_index, rating, text))
    assert len(statements) == 180
    assert len({s[3].lower() for s in statements}) == 180, "repeated statement"
    return statements


def trait_pair_targets(sizes):
    """Expected number of questions for every trait pair: m[a][b] = x[a] * x[b]
    with the row sums equal to the traits' sizes, found by fixed-point iteration."""
    x = [math.sqrt(n) for n in sizes]
    for _ in range(2000):
        total = sum(x)
        x = [0.5 * x[a] + 0.5 * sizes[a] / (total - x[a]) for a in range(len(x))]
    return [[0.0 if a == b else x[a] * x[b] for b in range(len(x))] for a in range(len(x))]


def questions(order, statements):
    """The 90 questions of an order as (choice 1, choice 2)."""
    return [(statements[order[2 * q]], statements[order[2 * q + 1]]) for q in range(90)]


def cost(order, statements, targets):
    """How far an order of the 180 statements (pairs 2q-2, 2q-1) is from balanced.
    Breaking a rule the file must keep costs far more than any imbalance."""
    penalty = 0.0
    pair_counts = {}
    first_counts = {}
    category_pairs = {}
    previous = None
    for one, two in questions(order, statements):
        if one[1] == two[1]:
            penalty += 1000
        gap = abs(one[2] - two[2])
        penalty += 1000 * (gap - LARGEST_GAP) if gap > LARGEST_GAP else 8 * gap
        traits = tuple(sorted((one[1], two[1])))
        pair_counts[traits] = pair_counts.get(traits, 0) + 1
        first_counts[one[0]] = first_counts.get(one[0], 0) + 1
        letters = tuple(sorted((one[0], two[0])))
        category_pairs[letters] = category_pairs.get(letters, 0) + 1
        current = (traits, {one[0], two[0]})
        if previous is not None:
            if previous[0] == traits:
                penalty += 20
            if previous[1] & current[1]:
                penalty += 1000
        previous = current
    for a in range(7):
        for b in range(a + 1, 7):
            penalty += 6 * (pair_counts.get((a, b), 0) - targets[a][b]) ** 2
    for letter in {s[0] for s in statements}:
        if first_counts.get(letter, 0) not in (4, 5):
            penalty += 1000
    penalty += sum(30 * (n - 1) ** 2 for n in category_pairs.values() if n > 1)
    return penalty


def balance(statements, seed=1991, steps=300000):
    """Simulated annealing over swaps of two statements."""
    sizes = [sum(1 for s in statements if s[1] == t) for t in range(7)]
    targets = trait_pair_targets(sizes)
    rng = random.Random(seed)
    order = list(range(180))
    rng.shuffle(order)
    current = cost(order, statements, targets)
    best, best_order = current, order[:]
    for step in range(steps):
        temperature = 50.0 * (1 - step / steps) + 0.01
        i, j = rng.randrange(180), rng.randrange(180)
        if i // 2 == j // 2:
            continue
        order[i], order[j] = order[j], order[i]
        candidate = cost(order, statements, targets)
        if candidate <= current or rng.random() < math.exp((current - candidate) / temperature):
            current = candidate
            if current < best:
                best, best_order = current, order[:]
        else:
            order[i], order[j] = order[j], order[i]
    return best_order, best


def broken_rules(pairs):
    """The rules the file must keep that the pairing breaks, one text each."""
    broken = []
    first_counts = {}
    for q, (one, two) in enumerate(pairs, start=1):
        if one[1] == two[1]:
            broken.append(f"question {q}: both statements are of one trait")
        if abs(one[2] - two[2]) > LARGEST_GAP:
            broken.append(f"question {q}: ratings {one[2]} and {two[2]}")
        if q > 1 and {one[0], two[0]} & {pairs[q - 2][0][0], pairs[q - 2][1][0]}:
            broken.append(f"questions {q - 1} and {q} share a category")
        first_counts[one[0]] = first_counts.get(one[0], 0) + 1
    for letter in sorted({s[0] for pair in pairs for s in pair}):
        if first_counts.get(letter, 0) not in (4, 5):
            broken.append(f"category {letter} is choice 1 {first_counts.get(letter, 0)} times")
    return broken


def legend_categories():
    lines = []
    for name, categories in TRAITS:
        letters = " ".join(letter for letter, _, _ in categories)
        lines.append(f"{name} ({letters})")
        for letter, meaning, _ in categories:
            lines.append(f"  {letter}  {meaning}")
        lines.append("")
    return "\n".join(lines)


def main():
    output = sys.argv[1] if len(sys.argv) > 1 else "data/quendar.txt"
    statements = build_statements()
    order, penalty = balance(statements)
    pairs = questions(order, statements)
    broken = broken_rules(pairs)
    if broken:
        for rule in broken:
            print(f"make_quendar: {rule}", file=sys.stderr)
        sys.exit(f"make_quendar: no pairing keeps every rule; {output} is not written")
    lines = []
    for one, two in pairs:
        lines += [one[3], one[0], two[3], two[0]]
    lines += LEGEND.format(categories=legend_categories()).split("\n")
    while lines[-1] == "":
        lines.pop()
    data = "".join(line + "\r\n" for line in lines).encode(ENCODING)
    with open(output, "wb") as f:
        f.write(data)
    gaps = [abs(one[2] - two[2]) for one, two in pairs]
    print(f"{output}: {len(lines)} lines, balance penalty {penalty:.1f}", file=sys.stderr)
    print(f"largest desirability gap within a question: {max(gaps)} "
          f"{'step' if max(gaps) == 1 else 'steps'} (ratings {LOWEST_RATING} to "
          f"{HIGHEST_RATING}); {gaps.count(0)} questions rated equal, "
          f"{gaps.count(1)} one step apart", file=sys.stderr)


if __name__ == "__main__":
    main()
